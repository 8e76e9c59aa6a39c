#!/usr/bin/env bash
# The layers of the source tree, and the guard that keeps the include lines in their order.
#
# Usage: check-layers.sh [root]   (root: the checkout; by default the one this script is in)
#
# Each folder below is one layer; a layer may include only itself and the layers before it. Files
# under tests/<layer>/ are held to the rules of <layer>. A quoted include that names no layer (a
# test helper such as "shared/ScratchFolder.h") is followed, and its own includes count as the
# includer's. Only the layers in QT_LAYERS may include Qt, and no other layer may reach one that
# does, through any chain of folders.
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

if ((faults > 0)); then
    echo "check-layers: $faults fault(s) in $checked files; layers bottom up: ${LAYERS[*]}" >&2
    exit 1
fi
echo "check-layers: $checked files keep the layers: ${LAYERS[*]} (Qt only in ${QT_LAYERS[*]})"
