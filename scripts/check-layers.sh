#!/usr/bin/env bash
# The layers of the source tree, and the guard that keeps the include lines in their order.
#
# Usage: check-layers.sh [root]   (root: the checkout; by default the one this script is in)
#
# Each folder below is one layer; a layer may include only itself and the layers before it. Files
# under tests/<layer>/ are held to the rules of <layer>. A quoted include that names no layer (a
# test helper such as "shared/ScratchFolder.h") is followed, and its own includes count as the
# includer's. Only the layers in QT_LAYERS may include Qt, and no other layer may reach one that
# does, through any chain of folders. Within a folder, no modules include each other in a circle.
#
# Prints one line "file:line: what is wrong" per fault and exits 1 when there is any.
set -euo pipefail

LAYERS=(platform foundation model files launch session gui tools)
QT_LAYERS=(gui)
# Folders that stand beside the layers: they may include any layer and are not checked, except
# that those in BESIDE_WITHOUT_GUI build without Qt and may include any layer but gui.
BESIDE=(bench examples fuzz scripts tests)
BESIDE_WITHOUT_GUI=(fuzz)

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

declare -A rank=() qt_allowed=() beside=()
for i in "${!LAYERS[@]}"; do rank[${LAYERS[$i]}]=$i; done
for l in "${QT_LAYERS[@]}"; do qt_allowed[$l]=1; done
for b in "${BESIDE[@]}"; do beside[$b]=1; done

faults=0
fault() {
    echo "$1" >&2
    faults=$((faults + 1))
}

is_source() {
    case $1 in *.h | *.hpp | *.cpp | *.cc | *.inc) return 0 ;; esac
    return 1
}

# The files of the tree: in a git checkout those git tracks or would track, else every file
# outside hidden folders and build trees (folders that hold a CMakeCache.txt), so that generated
# sources never count.
if [[ $(git rev-parse --show-toplevel 2>/dev/null) == "$(pwd -P)" ]]; then
    list_files() { git ls-files --cached --others --exclude-standard; }
else
    list_files() {
        find . -mindepth 1 \( -name '.*' -o -type d -exec test -e '{}/CMakeCache.txt' \; \) -prune \
            -o -type f -printf '%P\n'
    }
fi

# Every top-level folder that holds sources is a layer or stands beside them.
declare -A reported=()
while IFS= read -r path; do
    [[ $path == */* ]] || continue
    dir=${path%%/*}
    [[ -n ${rank[$dir]+x} || -n ${beside[$dir]+x} || -n ${reported[$dir]+x} ]] && continue
    if is_source "$path"; then
        reported[$dir]=1
        fault "$dir/: holds sources but is in no layer; add it to LAYERS in scripts/check-layers.sh"
    fi
done < <(list_files | sort)

# Layer-to-layer edges of the sources, for the Qt rule: edge["a b"] is the first include line of
# layer a that names layer b. uses_qt[layer] is the first line of that layer that includes Qt.
declare -A edge=() uses_qt=()
declare -A followed=()
checked=0

# check_includes <file> <layer> <via>: checks the include lines of file against the rules of
# layer. via names the file that brought a helper in, or is empty.
check_includes() {
    local file=$1 layer=$2 via=$3
    local where rest target first resolved note=""
    [[ -n $via ]] && note=" (included through $via)"
    while IFS= read -r where; do
        local line=${where%%:*}
        rest=${where#*:}
        if [[ $rest =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<(Q[A-Za-z_/.]*)\> ]]; then
            target=${BASH_REMATCH[1]}
            if [[ -z ${qt_allowed[$layer]+x} ]]; then
                fault "$file:$line: includes Qt <$target>, but $layer/ is free of Qt$note"
            elif [[ -z $via && $file != tests/* && -z ${uses_qt[$layer]+x} ]]; then
                uses_qt[$layer]="$file:$line"
            fi
            continue
        fi
        [[ $rest =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
        target=${BASH_REMATCH[1]}
        first=${target%%/*}
        if [[ $target == */* && -n ${rank[$first]+x} ]]; then
            if ((rank[$first] > rank[$layer])); then
                fault "$file:$line: includes \"$target\", but $first/ is above $layer/ (order: ${LAYERS[*]})$note"
            fi
            if [[ -z $via && $file != tests/* && $first != "$layer" && -z ${edge["$layer $first"]+x} ]]; then
                edge["$layer $first"]="$file:$line"
            fi
            continue
        fi
        # A helper beside the includer or under tests/: its includes are the includer's.
        resolved=""
        if [[ -f $(dirname "$file")/$target ]]; then
            resolved=$(dirname "$file")/$target
        elif [[ -f tests/$target ]]; then
            resolved=tests/$target
        fi
        if [[ -n $resolved && $resolved != "$layer"/* && $resolved != tests/"$layer"/* ]]; then
            resolved=$(realpath --relative-to=. "$resolved")
            if [[ -z ${followed["$resolved $layer"]+x} ]]; then
                followed["$resolved $layer"]=1
                check_includes "$resolved" "$layer" "${via:-$file:$line}"
            fi
        fi
    done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include' "$file" || true)
}

for layer in "${LAYERS[@]}"; do
    for dir in "$layer" "tests/$layer"; do
        [[ -d $dir ]] || continue
        while IFS= read -r file; do
            [[ -f $file ]] && is_source "$file" || continue
            check_includes "$file" "$layer" ""
            checked=$((checked + 1))
        done < <(list_files | grep "^$dir/" | sort)
    done
done

for dir in "${BESIDE_WITHOUT_GUI[@]}"; do
    [[ -d $dir ]] || continue
    while IFS= read -r file; do
        [[ -f $file ]] && is_source "$file" || continue
        while IFS= read -r where; do
            line=${where%%:*}
            rest=${where#*:}
            if [[ $rest =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"(gui/[^\"]*)\" ]]; then
                fault "$file:$line: includes \"${BASH_REMATCH[1]}\", but $dir/ builds without gui/"
            elif [[ $rest =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<(Q[A-Za-z_/.]*)\> ]]; then
                fault "$file:$line: includes Qt <${BASH_REMATCH[1]}>, but $dir/ builds without Qt"
            fi
        done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include' "$file" || true)
        checked=$((checked + 1))
    done < <(list_files | grep "^$dir/" | sort)
done

# No layer free of Qt reaches a layer that includes Qt, directly or through other layers.
# reach <layer> <path so far> <first include line>: walks the edges depth first.
declare -A seen=()
reach() {
    local from=$1 path=$2 start=$3 key to
    for key in "${!edge[@]}"; do
        [[ ${key%% *} == "$from" ]] || continue
        to=${key#* }
        [[ -n ${seen[$to]+x} ]] && continue
        seen[$to]=1
        local line=${start:-${edge[$key]}}
        if [[ -n ${uses_qt[$to]+x} ]]; then
            fault "$line: $origin/ is free of Qt but reaches Qt: $path -> $to/ (Qt at ${uses_qt[$to]})"
        fi
        reach "$to" "$path -> $to/" "$line"
    done
}
for origin in "${LAYERS[@]}"; do
    [[ -n ${qt_allowed[$origin]+x} ]] && continue
    seen=()
    reach "$origin" "$origin/" ""
done

# No circle of modules within a folder. A module is X.h and X.cpp of one folder (.hpp and .cc
# count as well, either file alone too); module A includes B when a file of A includes B's
# header, by its path from the root, from tests/ or beside the includer. Each set of modules that
# reach one another is one fault, reported at A's first include on a walk that starts at the first
# of them by name and passes through all of them.
declare -A known=() module_of=() module_edge=() module_adj=()
module_files=()
while IFS= read -r path; do
    [[ $path == */* ]] || continue
    known[$path]=1
    case $path in
        *.h | *.hpp | *.cpp | *.cc)
            module_of[$path]=${path%.*}
            module_files+=("$path")
            ;;
    esac
done < <(list_files | sort)

if ((${#module_files[@]} > 0)); then
    while IFS= read -r where; do
        file=${where%%:*}
        rest=${where#*:}
        line=${rest%%:*}
        rest=${rest#*:}
        [[ $rest =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
        target=${BASH_REMATCH[1]}
        dir=${file%/*}
        resolved=""
        for candidate in "$dir/$target" "$target" "tests/$target"; do
            if [[ -n ${known[$candidate]+x} ]]; then
                resolved=$candidate
                break
            fi
        done
        [[ -n $resolved && ${resolved%/*} == "$dir" && -n ${module_of[$resolved]+x} ]] || continue
        [[ $resolved == *.h || $resolved == *.hpp ]] || continue
        from=${module_of[$file]}
        to=${module_of[$resolved]}
        [[ $from != "$to" && -z ${module_edge["$from $to"]+x} ]] || continue
        module_edge["$from $to"]="$file:$line: includes \"$target\""
        module_adj[$from]+=" $to"
    done < <(printf '%s\0' "${module_files[@]}" |
        xargs -0 grep -n -H -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' || true)
fi

# walk_to <from> <member set name>: sets walk to the shortest path (modules after from, spaced)
# within the members of the set to the nearest module that walk_goal holds, or to "" when none.
declare -A walk_goal=()
walk_to() {
    local from=$1
    local -n members=$2
    local -A parent=([$from]="")
    local queue=("$from") head=0 m next
    walk=""
    while ((head < ${#queue[@]})); do
        m=${queue[$head]}
        head=$((head + 1))
        for next in ${module_adj[$m]:-}; do
            [[ -n ${members[$next]+x} && -z ${parent[$next]+x} ]] || continue
            parent[$next]=$m
            if [[ -n ${walk_goal[$next]+x} ]]; then
                while [[ $next != "$from" ]]; do
                    walk="$next $walk"
                    next=${parent[$next]}
                done
                return
            fi
            queue+=("$next")
        done
    done
}

# reached["a b"]: b is reachable from a through the includes of modules.
declare -A reached=()
includers=()
((${#module_adj[@]} == 0)) || mapfile -t includers < <(printf '%s\n' "${!module_adj[@]}" | sort)
for m in "${includers[@]}"; do
    queue=("$m")
    head=0
    while ((head < ${#queue[@]})); do
        for next in ${module_adj[${queue[$head]}]:-}; do
            [[ -z ${reached["$m $next"]+x} ]] || continue
            reached["$m $next"]=1
            queue+=("$next")
        done
        head=$((head + 1))
    done
done

declare -A in_circle=()
for m in "${includers[@]}"; do
    [[ -n ${reached["$m $m"]+x} && -z ${in_circle[$m]+x} ]] || continue
    declare -A circle=([$m]=1)
    walk_goal=()
    for other in "${includers[@]}"; do
        if [[ $other != "$m" && -n ${reached["$m $other"]+x} && -n ${reached["$other $m"]+x} ]]; then
            circle[$other]=1
            walk_goal[$other]=1
        fi
    done
    # From m through every module of the circle and back to m: each step goes to the nearest
    # module not yet passed, so a plain circle is walked once round.
    steps=("$m")
    at=$m
    while ((${#walk_goal[@]} > 0)); do
        walk_to "$at" circle
        [[ -n $walk ]] || break
        for next in $walk; do
            steps+=("$next")
            unset 'walk_goal[$next]'
            at=$next
        done
    done
    walk_goal=([$m]=1)
    walk_to "$at" circle
    for next in $walk; do steps+=("$next"); done
    for other in "${!circle[@]}"; do in_circle[$other]=1; done
    unset circle

    dir=${m%/*}
    names="${steps[0]##*/}"
    others=""
    for ((i = 1; i < ${#steps[@]}; i++)); do
        names+=" -> ${steps[$i]##*/}"
        if ((i > 1)); then
            include=${module_edge["${steps[$((i - 1))]} ${steps[$i]}"]}
            others+="${others:+; }${steps[$((i - 1))]##*/} -> ${steps[$i]##*/} at ${include%%: includes*}"
        fi
    done
    fault "${module_edge["${steps[0]} ${steps[1]}"]}, but modules of $dir/ include each other in a circle: $names ($others)"
done

if ((faults > 0)); then
    echo "check-layers: $faults fault(s) in $checked files; layers bottom up: ${LAYERS[*]}" >&2
    exit 1
fi
echo "check-layers: $checked files keep the layers: ${LAYERS[*]} (Qt only in ${QT_LAYERS[*]})"
