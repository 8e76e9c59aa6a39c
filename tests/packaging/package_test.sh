#!/usr/bin/env bash
# The Debian package as a user gets it: cpack builds it from the build tree, dpkg -x unpacks it
# into a scratch root, and the unpacked programs, manual pages and example files are used there.
# The control fields are read with dpkg-deb -I, and lintian must report no tag. Built twice, the
# package is the same bytes.
#
# Usage: package_test.sh CPACK BUILD_DIR SOURCE_DIR VERSION
# Works as root and as a normal user: nothing is installed on the system.
set -euo pipefail

cpack=$1
build=$2
source=$3
version=$4

faults=0
fault() {
    echo "FAIL: $*" >&2
    faults=$((faults + 1))
}

for tool in dpkg dpkg-deb dpkg-shlibdeps man lintian ar readelf file; do
    command -v "$tool" > /dev/null ||
        { echo "FAIL: $tool is not installed; scripts/setup.sh installs it" >&2; exit 1; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvanta-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home
mkdir -p "$HOME"

# --- Build -------------------------------------------------------------------------------------
# The time of every file is the package's own, not the build's: a time set by the caller must not
# hide where the package takes it from.
unset SOURCE_DATE_EPOCH
arch=$(dpkg --print-architecture)
# build_package OUT: cpack's package in the folder OUT, its path on standard output.
build_package() {
    if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$1" > "$1.log" 2>&1; then
        cat "$1.log" >&2
        echo "FAIL: cpack did not build the package" >&2
        exit 1
    fi
    local made=$1/orvanta_${version}_${arch}.deb
    if [[ ! -f $made ]]; then
        ls -l "$1" >&2
        echo "FAIL: cpack made no orvanta_${version}_${arch}.deb" >&2
        exit 1
    fi
    echo "$made"
}
started=$(date +%s)
deb=$(build_package "$scratch/out")
echo "built $(basename "$deb"), $(stat -c %s "$deb") bytes"

# --- Reproducible ------------------------------------------------------------------------------
# The second package is built in a later second than the first, so that a time of the build that
# leaks into it makes the two differ.
while (($(date +%s) == started)); do sleep 0.2; done
again=$(build_package "$scratch/again")
cmp "$deb" "$again" || fault "two packages of one source differ"

# Every member of the .deb and of its two archives carries the time of the last commit, or the
# fixed time of a tree without history.
if epoch=$(git -C "$source" log -1 --format=%ct 2> /dev/null) && [[ -n $epoch ]]; then
    :
else
    epoch=1797355800
fi
expected_time=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
{
    dpkg-deb --ctrl-tarfile "$deb" | TZ=UTC tar -tv --full-time
    dpkg-deb --fsys-tarfile "$deb" | TZ=UTC tar -tv --full-time
} > "$scratch/members"
awk -v time="$expected_time" '$4 " " $5 != time { print "FAIL: not from " time ": " $0; bad = 1 }
    END { exit bad }' "$scratch/members" >&2 || faults=$((faults + 1))
ar_times=$(TZ=UTC ar tv "$deb" | awk '{ print $4, $5, $6, $7 }' | sort -u)
[[ $ar_times == "$(TZ=UTC date -u -d "@$epoch" '+%b %-d %H:%M %Y')" ]] ||
    fault "the members of the .deb are not from $expected_time: $ar_times"

# --- Control fields ----------------------------------------------------------------------------
control=$(dpkg-deb -I "$deb" control)
echo "$control"
# field NAME: the value of a field of the control file, continuation lines included.
field() {
    awk -v name="$1" '
        index($0, name ": ") == 1 { found = 1; print substr($0, length(name) + 3); next }
        found && /^[ \t]/ { print; next }
        { found = 0 }' <<< "$control"
}
expect_field() {
    local value
    value=$(field "$1")
    [[ $value == "$2" ]] || fault "control field $1 is '$value', expected '$2'"
}
expect_field Package orvanta
expect_field Version "$version"
expect_field Architecture "$arch"
expect_field Section utils
expect_field Priority optional
expect_field Recommends "qt6-translations-l10n, qt6-wayland"
[[ -n $(field Maintainer) ]] || fault "the control file names no maintainer"

# Depends: the libraries from dpkg-shlibdeps, each with the lowest version that the programs
# need, and Qt's platform plugins, without which the window cannot open.
depends=$(field Depends)
IFS=',' read -r -a entries <<< "$depends"
# depends_on REGEX: whether an entry of Depends matches REGEX whole.
depends_on() {
    local entry
    for entry in "${entries[@]}"; do
        entry=${entry# }
        [[ $entry =~ ^$1$ ]] && return 0
    done
    return 1
}
for library in 'libc6' 'libstdc\+\+6' 'libqt6core6' 'libqt6gui6' 'libqt6widgets6' 'libicu[0-9]+'; do
    depends_on "$library \(>= [^)]+\)" ||
        fault "Depends has no versioned ${library//\\/} from shlibdeps: $depends"
done
depends_on qt6-qpa-plugins || fault "Depends lacks qt6-qpa-plugins: $depends"

# Description: a summary line that fits the package lists, then a longer text.
mapfile -t description < <(field Description)
summary=${description[0]:-}
[[ -n $summary && ${#summary} -le 80 ]] || fault "bad summary line: '$summary'"
[[ ${#description[@]} -ge 4 ]] ||
    fault "the description has no long text: ${description[*]}"
for line in "${description[@]:1}"; do
    [[ $line == " "* && ${#line} -le 80 ]] || fault "bad description line: '$line'"
done

# --- Contents ----------------------------------------------------------------------------------
# Every file and folder belongs to root and lies in a place of its own; the list is exact, so that
# a file installed by mistake (a library, a test program) shows here.
dpkg-deb -c "$deb" > "$scratch/contents"
awk '$2 != "root/root" { print "FAIL: not owned by root: " $0; bad = 1 } END { exit bad }' \
    "$scratch/contents" >&2 || faults=$((faults + 1))
awk '{ print $NF }' "$scratch/contents" | grep -v '/$' | sed 's|^\./||' | sort \
    > "$scratch/files"
{
    printf '%s\n' usr/bin/orvanta usr/bin/orvanta-check \
        usr/share/man/man1/orvanta.1.gz usr/share/man/man1/orvanta-check.1.gz \
        usr/share/man/man5/orvanta-files.5.gz \
        usr/share/doc/orvanta/README.md.gz usr/share/doc/orvanta/changelog.gz \
        usr/share/doc/orvanta/copyright usr/share/applications/orvanta.desktop \
        usr/share/icons/hicolor/scalable/apps/orvanta.svg \
        usr/share/icons/hicolor/48x48/apps/orvanta.png \
        usr/share/icons/hicolor/256x256/apps/orvanta.png
    (cd "$source/examples" && find . -type f | sed 's|^\./|usr/share/doc/orvanta/examples/|')
} | sort > "$scratch/expected-files"
diff -u "$scratch/expected-files" "$scratch/files" >&2 ||
    fault "the package holds other files than the install rules name"

root=$scratch/root
dpkg -x "$deb" "$root"
for name in Descriptions.ini Parameters.ini StartUp.ini Values.ini README.md; do
    cmp "$source/examples/$name" "$root/usr/share/doc/orvanta/examples/$name" ||
        fault "the packaged example $name differs from the source"
done
# The desktop file names the program and its icon and keeps out of the menus; each icon is the
# source's, the PNG files of the size that their folder names.
desktop=$root/usr/share/applications/orvanta.desktop
for line in 'Exec=orvanta' 'Icon=orvanta' 'NoDisplay=true' 'Type=Application'; do
    grep -qx "$line" "$desktop" || fault "orvanta.desktop lacks the line $line"
done
for icon in scalable/apps/orvanta.svg 48x48/apps/orvanta.png 256x256/apps/orvanta.png; do
    cmp "$source/packaging/icons/hicolor/$icon" "$root/usr/share/icons/hicolor/$icon" ||
        fault "the packaged icon $icon differs from the source"
done
for size in 48 256; do
    file -b "$root/usr/share/icons/hicolor/${size}x${size}/apps/orvanta.png" |
        grep -q "^PNG image data, $size x $size," || fault "orvanta.png is not $size px square"
done
zcat "$root/usr/share/doc/orvanta/changelog.gz" | head -n 1 |
    grep -q "^orvanta ($version) " || fault "changelog.gz does not begin with version $version"

# --- The unpacked programs ---------------------------------------------------------------------
check=$root/usr/bin/orvanta-check
examples=$root/usr/share/doc/orvanta/examples
out=$("$check" --version) || fault "orvanta-check --version failed"
[[ $out == "orvanta-check $version" ]] || fault "orvanta-check --version prints '$out'"

if "$check" -si:"$examples/StartUp.ini" -pi:"$examples/Parameters.ini" \
        -vi:"$examples/Values.ini" -di:"$examples/Descriptions.ini" \
        -eo:"$scratch/errors.log" > "$scratch/check.out" 2> "$scratch/check.err"; then
    [[ -s $scratch/check.out || -s $scratch/check.err ]] &&
        fault "orvanta-check wrote on the examples:" \
            "$(cat "$scratch/check.out" "$scratch/check.err")"
    [[ -f $scratch/errors.log && ! -s $scratch/errors.log ]] ||
        fault "the error log of a clean load is missing or not empty"
else
    fault "orvanta-check failed on the packaged examples: $(cat "$scratch/check.err")"
fi

# A broken set: the checker fails, and its log holds the editor's two lines, each ended by
# CR LF: the message about the bad line, which ends with its number, and the one about the file.
cp "$examples"/*.ini "$scratch/"
printf 'Broken = nosuchkind\r\n' >> "$scratch/Values.ini"
bad_line=$(wc -l < "$scratch/Values.ini")
if "$check" -si:"$scratch/StartUp.ini" -pi:"$scratch/Parameters.ini" \
        -vi:"$scratch/Values.ini" -eo:"$scratch/broken.log" 2> "$scratch/broken.err"; then
    fault "orvanta-check passed a broken type description file"
fi
log_lines=$(grep -c $'\r$' "$scratch/broken.log" || true)
[[ $(wc -l < "$scratch/broken.log") == 2 && $log_lines == 2 ]] ||
    fault "the log of a broken set is not two lines ended by CR LF: $(cat -A "$scratch/broken.log")"
head -n 1 "$scratch/broken.log" | grep -q "^\[.*\]: .* $bad_line"$'\r$' ||
    fault "the first log line does not name line $bad_line: $(head -n 1 "$scratch/broken.log")"
[[ $(grep -c '^\[.*\]: ' "$scratch/broken.err") == 2 ]] ||
    fault "standard error does not repeat the two messages: $(cat "$scratch/broken.err")"

# The editor starts from the package: without a display it checks its files and says so.
err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/orvanta" \
    -si:"$examples/StartUp.ini" -pi:"$examples/Parameters.ini" -vi:"$examples/Values.ini" 2>&1) ||
    fault "the packaged orvanta did not exit with 0"
[[ $err == "orvanta: no display to show the editor on" ]] ||
    fault "the packaged orvanta without a display printed: $err"

# --- Manual pages ------------------------------------------------------------------------------
# man renders each page without a warning, with every section a user looks for and every option
# that the program's own usage text lists.
editor_usage=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/orvanta" 2>&1 |
    tr -d '\r') || true
check_usage=$("$check" --help)
for page in orvanta orvanta-check; do
    file=$root/usr/share/man/man1/$page.1.gz
    if ! text=$(LC_ALL=C MANWIDTH=80 MANPAGER=cat man --warnings -l "$file" \
            2> "$scratch/man.err"); then
        fault "man -l $page.1.gz failed: $(cat "$scratch/man.err")"
        continue
    fi
    [[ -s $scratch/man.err ]] && fault "man -l $page.1.gz warns: $(cat "$scratch/man.err")"
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'ERROR LOG' 'EXIT STATUS' FILES EXAMPLES \
            'SEE ALSO'; do
        grep -qx "$section" <<< "$text" || fault "$page.1 has no section $section"
    done
    grep -q "^Orvanta $version " <<< "$(tail -n 1 <<< "$text")" ||
        fault "$page.1 does not name version $version in its footer"
    if [[ $page == orvanta ]]; then
        usage=$editor_usage
    else
        usage=$check_usage
    fi
    options=$(grep -oE '^ {3}-{1,2}[a-z]+' <<< "$usage" | tr -d ' ')
    [[ $(wc -l <<< "$options") -ge 7 ]] || fault "no options found in the usage of $page: $usage"
    options_text=$(sed -n '/^OPTIONS$/,/^[A-Z]/p' <<< "$text")
    for option in $options; do
        grep -qE "^ {7}${option}(:| |$)" <<< "$options_text" ||
            fault "$page.1 does not describe the option $option of its usage text"
    done
done

# The page of the four files holds Russian texts, so it is rendered for a UTF-8 terminal; groff
# itself is asked too, with every warning on.
page=$root/usr/share/man/man5/orvanta-files.5.gz
if ! files_text=$(LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat man --warnings -l "$page" \
        2> "$scratch/man.err"); then
    fault "man -l orvanta-files.5.gz failed: $(cat "$scratch/man.err")"
fi
[[ -s $scratch/man.err ]] && fault "man -l orvanta-files.5.gz warns: $(cat "$scratch/man.err")"
zcat "$page" | LC_ALL=C.UTF-8 groff -k -t -man -Tutf8 -ww -z 2> "$scratch/groff.err" ||
    fault "groff failed on orvanta-files.5"
[[ -s $scratch/groff.err ]] && fault "groff warns on orvanta-files.5: $(cat "$scratch/groff.err")"
for section in NAME SYNOPSIS DESCRIPTION 'TYPE DESCRIPTION FILE' 'SETTINGS FILE' 'START-UP FILE' \
        'RENAMES FILE' 'CODE PAGE' 'STARTING THE EDITOR FROM A HOST' MESSAGES FILES EXAMPLES \
        'SEE ALSO'; do
    grep -qx "$section" <<< "$files_text" || fault "orvanta-files.5 has no section $section"
done
grep -q "^Orvanta $version " <<< "$(tail -n 1 <<< "$files_text")" ||
    fault "orvanta-files.5 does not name version $version in its footer"
for page1 in orvanta orvanta-check; do
    grep -q '^\.BR orvanta\\-files (5)' <<< "$(zcat "$root/usr/share/man/man1/$page1.1.gz")" ||
        fault "$page1.1 does not point to orvanta-files(5)"
done

# Every Russian text that the core can report is in the table of messages: the page, its quotes
# and line breaks set aside, holds each literal of the sources, whole or as the piece of a
# message that the code joins with a name or a number.
flat_page=$(LC_ALL=C.UTF-8 sed -e "s/['\"‘’“”]//g" <<< "$files_text" | tr -s ' \n' '  ')
literals=0
while IFS= read -r literal; do
    [[ -z $literal ]] && continue
    literals=$((literals + 1))
    grep -qF -- "$literal" <<< "$flat_page" ||
        fault "orvanta-files.5 does not list the message text '$literal'"
done < <(LC_ALL=C.UTF-8 grep -rhoP '"[^"]*[\x{0400}-\x{04FF}][^"]*"_cp' \
        "$source"/launch "$source"/files "$source"/model "$source"/foundation |
    sed -e 's/"_cp$//' -e 's/^"//' -e 's/\\n/ /g' -e "s/'//g" | tr -s ' ' |
    sed -e 's/^ *//' -e 's/ *$//' | sort -u)
((literals >= 40)) || fault "only $literals message texts found in the sources"

# The example of the page runs as printed, with the packaged checker, and writes the settings file
# with every declared key in the editor's form.
example_dir=$scratch/files-example
mkdir -p "$example_dir"
LC_ALL=C MANWIDTH=80 MANPAGER=cat man -l "$page" 2> /dev/null |
    sed -n '/^       Write a type description file in UTF-8/,/^       The last line/p' |
    sed -e '1d' -e '$d' -e 's/^              //' > "$example_dir/example.sh"
if ! (cd "$example_dir" && PATH=$root/usr/bin:$PATH bash -e example.sh) \
        > "$scratch/example.out" 2>&1; then
    fault "the example of orvanta-files.5 failed:" \
        "$(cat "$example_dir/example.sh" "$scratch/example.out" 2> /dev/null)"
fi
{
    printf '[Journal]\r\nStorage=auto\r\nCompress=0\r\nSystemMaxUse=\r\n'
    printf 'ForwardToSyslog=0\r\nSyncIntervalSec=300\r\n\r\n'
} > "$scratch/example-expected.ini"
cmp -s "$scratch/example-expected.ini" "$example_dir/Parameters.ini" ||
    fault "the example of orvanta-files.5 saved: $(cat -A "$example_dir/Parameters.ini" 2>&1)"

# --- Hardening and lintian ---------------------------------------------------------------------
# The programs are linked for immediate binding with read-only relocations, and the sections that
# nothing reads at run time are gone.
for program in orvanta orvanta-check; do
    binary=$root/usr/bin/$program
    readelf -d "$binary" | grep -q 'BIND_NOW' || fault "$program is not linked with -z now"
    readelf -lW "$binary" | grep -q 'GNU_RELRO' || fault "$program has no RELRO segment"
    sections=$(readelf -SW "$binary" | grep -oE ' \.(comment|note) ' || true)
    [[ -z $sections ]] || fault "$program keeps the sections$sections"
done

# Any tag at all fails the test, the pedantic and the informational ones too; lintian's own
# remarks on standard error (running as root) are no tags.
lintian_status=0
lintian --pedantic --display-info --tag-display-limit 0 "$deb" > "$scratch/lintian.log" \
    2> "$scratch/lintian.err" || lintian_status=$?
sed 's/^/lintian: /' "$scratch/lintian.log" "$scratch/lintian.err"
if ((lintian_status != 0)) || [[ -s $scratch/lintian.log ]]; then
    fault "lintian reports tags (exit status $lintian_status)"
fi

if ((faults > 0)); then
    echo "$faults fault(s)" >&2
    exit 1
fi
echo "package test passed"
