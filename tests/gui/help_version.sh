#!/usr/bin/env bash
# The editor's --help and --version without a display: both answer on standard output with exit
# status 0 before any option is read or any file looked at, wherever they stand, --help winning;
# a run without arguments still shows the usage box alone.
#
# Usage: help_version.sh ORVANTA VERSION
set -uo pipefail

orvanta=$1
version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
faults=0
fault() {
    echo "FAIL: $*" >&2
    faults=$((faults + 1))
}

# Runs the editor without any display; sets out, err and status.
run() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LC_ALL=C "$orvanta" "$@" \
        > "$scratch/out" 2> "$scratch/err"
    status=$?
    out=$(cat "$scratch/out"; echo .)
    out=${out%.}
    err=$(cat "$scratch/err")
}

# The usage box of a run without arguments, which --help repeats with its own two lines after it.
run
box_caption='[Ошибка: Недостаточно параметров]: '
[[ $status == 0 && -z $out && $err == "$box_caption"* ]] ||
    fault "a run without arguments changed: status $status, out '$out', err '$err'"
# The box keeps the usage's own CR LF line ends; --help writes LF alone.
usage=$(tr -d '\r' <<< "${err#"$box_caption"}")
help="$usage
   --help    - вывести эту справку и выйти
   --version - вывести версию программы и выйти
"
[[ $usage == "Orvanta v1.0"*"   -sg   - включить сортировку по именам" ]] ||
    fault "the usage box is not the editor's: $usage"

missing=$scratch/Missing.ini
log=$scratch/Errors.log
cases=(
    "--help|$help|--help"
    "--help wins over the files and --version|$help|-si:$missing -eo:$log --version --help"
    "--version|orvanta $version
|--version"
    "--version looks at no file|orvanta $version
|-si:$missing -pi:$missing -eo:$log --version"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r -d '' name expected args <<< "$entry"
    args=${args%$'\n'}
    read -r -a words <<< "$args"
    run "${words[@]}"
    [[ $status == 0 ]] || fault "$name: exit status $status"
    [[ $out == "$expected" ]] || fault "$name: standard output is '$out'"
    [[ -z $err ]] || fault "$name: standard error is '$err'"
    [[ ! -e $log ]] || fault "$name: the error log was created"
    rm -f "$log"
done

# Only the exact words count: a longer one is left to the editor's own parser, which ignores it.
run --versions -si:"$missing"
[[ -z $out ]] || fault "--versions printed '$out'"
[[ $err == "[Ошибка]: Файл $missing не существует" ]] ||
    fault "--versions did not reach the editor's checks: '$err'"

((faults == 0)) || exit 1
echo "help and version passed"
