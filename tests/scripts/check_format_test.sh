#!/usr/bin/env bash
# The format check on small trees made here: formatted sources pass, one badly formatted source
# fails with its name, build folders and files git does not track are left alone, and a tree
# without sources fails rather than passing unchecked.
# Usage: check_format_test.sh <path of check-format.sh> <path of .clang-format>
set -uo pipefail

check=$1
style=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
source "$(dirname "${BASH_SOURCE[0]}")/cases.sh"

good=$'#pragma once\n\nint twice(int value);\n'
bad=$'#pragma once\nint   twice( int value ) ;\n'

make_tree() {
    local t=$1
    mkdir -p "$t/foundation" "$t/tests"
    cp "$style" "$t/.clang-format"
    printf '%s' "$good" > "$t/foundation/Twice.h"
    printf '#include "foundation/Twice.h"\n\nint twice(int value) {\n    return 2 * value;\n}\n' \
        > "$t/foundation/Twice.cpp"
    printf 'not C++ at all   (  )\n' > "$t/tests/notes.txt"
}

# expect <case> <tree> <exit code> [text the output must hold]
expect() {
    run_case bash "$check" "$2"
    expect_case "$1" "$3" "${4:-}"
}

t="$scratch/clean"
make_tree "$t"
expect "formatted sources pass, and the count names both" "$t" 0 "2 files formatted"

t="$scratch/bad-header"
make_tree "$t"
printf '%s' "$bad" > "$t/foundation/Twice.h"
expect "a badly formatted header fails with its name" "$t" 1 "foundation/Twice.h"

t="$scratch/bad-c"
make_tree "$t"
printf 'int  f( void ) {return 0;}\n' > "$t/foundation/shim.c"
expect "a badly formatted C source fails too" "$t" 1 "foundation/shim.c"

t="$scratch/build-folder"
make_tree "$t"
mkdir -p "$t/build-sanitize/gen"
printf '%s' "$bad" > "$t/build-sanitize/gen/moc_Twice.cpp"
expect "without git, generated files in build folders are left alone" "$t" 0 "2 files formatted"

t="$scratch/empty"
mkdir -p "$t/scripts"
printf 'echo\n' > "$t/scripts/run.sh"
expect "a tree without sources fails" "$t" 1 "no C or C++ sources"

if command -v git >/dev/null; then
    t="$scratch/git"
    make_tree "$t"
    git -C "$t" init -q
    git -C "$t" add foundation
    printf '%s' "$bad" > "$t/foundation/Untracked.h"
    expect "in git, only tracked files count" "$t" 0 "2 files formatted"
    git -C "$t" add foundation/Untracked.h
    expect "in git, a tracked badly formatted file fails" "$t" 1 "foundation/Untracked.h"
fi

exit $((failures > 0))
