#!/usr/bin/env bash
# Checks that every C and C++ source of the checkout is formatted as .clang-format says.
#
# Usage: check-format.sh [root]   (root: the checkout; by default the one this script is in)
#
# The sources are the files git tracks; in a tree without git (an unpacked archive, or a clone
# that git refuses to read because another user owns it) every file outside the build folders.
# clang-format prints each difference as a warning; the script exits 1 when there is any, and also
# when it finds no source at all, so that a wrong root cannot pass.
# CLANG_FORMAT names the program (default: clang-format).
set -euo pipefail

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
clang_format=${CLANG_FORMAT:-clang-format}

pattern='\.(c|cc|cpp|cxx|h|hh|hpp|inc)$'
list=$(mktemp)
trap 'rm -f "$list"' EXIT
if git rev-parse --show-toplevel >/dev/null 2>&1 &&
    [[ $(git rev-parse --show-toplevel) == "$(pwd -P)" ]]; then
    git ls-files -z | grep -zE "$pattern" > "$list" || true
else
    find . \( -name .git -o -path './build*' \) -prune -o -type f -print0 |
        grep -zE "$pattern" > "$list" || true
fi

count=$(tr -cd '\0' < "$list" | wc -c)
if [[ $count -eq 0 ]]; then
    echo "check-format: no C or C++ sources under $root" >&2
    exit 1
fi

if ! xargs -0 -n 32 -P "$(nproc)" "$clang_format" --dry-run --Werror < "$list"; then
    echo "check-format: files differ from .clang-format; run clang-format -i on them" >&2
    exit 1
fi
echo "check-format: $count files formatted"
