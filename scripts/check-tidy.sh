#!/usr/bin/env bash
# Runs clang-tidy, as .clang-tidy says, over the window-less layers and the checker: every
# source of those folders in the build's compile_commands.json, and the headers of the same
# folders that they include. Prints the findings and exits 1 when there is any.
#
# Usage: check-tidy.sh <build folder> [root]   (root: the checkout; by default the one this
#        script is in). CLANG_TIDY names the program (default: clang-tidy).
set -euo pipefail

build=$(cd "$1" && pwd)
root=$(cd "${2:-$(dirname "$0")/..}" && pwd)
clang_tidy=${CLANG_TIDY:-clang-tidy}
folders='platform|foundation|model|files|launch|session|tools'
# The root as a regular expression: a "." or "+" in a folder name stands for itself.
root_re=$(printf '%s' "$root" | sed 's/[][\.*^$+?(){}|]/\\&/g')

if [[ ! -f $build/compile_commands.json ]]; then
    echo "check-tidy: no compile_commands.json in $build" >&2
    exit 1
fi

list=$(mktemp)
trap 'rm -f "$list"' EXIT
# One "file" entry per line in CMake's database; the sources are absolute paths.
grep -oE '"file": *"[^"]+"' "$build/compile_commands.json" | sed -E 's/^"file": *"(.*)"$/\1/' |
    grep -E "^$root_re/($folders)/" | sort -u | tr '\n' '\0' > "$list" || true
count=$(tr -cd '\0' < "$list" | wc -c)
if [[ $count -eq 0 ]]; then
    echo "check-tidy: no source of $root in $build/compile_commands.json" >&2
    exit 1
fi

# Each file on its own, as many at once as there are processors; xargs fails when any did.
if ! xargs -0 -n 1 -P "$(nproc)" "$clang_tidy" -p "$build" --quiet --warnings-as-errors='*' \
    --header-filter="^$root_re/($folders)/" < "$list"; then
    echo "check-tidy: findings above" >&2
    exit 1
fi
echo "check-tidy: $count files without findings"
