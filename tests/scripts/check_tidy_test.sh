#!/usr/bin/env bash
# The clang-tidy check on a small tree made here: a clean source passes, a finding in a source or
# in a header of the checked folders fails with its place, folders beside the layers are left
# alone, and a build without those sources fails rather than passing unchecked.
# Usage: check_tidy_test.sh <path of check-tidy.sh> <path of .clang-tidy>
set -uo pipefail

check=$1
config=$2
# A "+" and a "." in the path: the script must take them as themselves, not as a pattern.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tidy+cases.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
source "$(dirname "${BASH_SOURCE[0]}")/cases.sh"

# make_tree <tree> <files...>: the tree with .clang-tidy and a build folder whose compile
# commands name the given sources.
make_tree() {
    local t=$1
    shift
    mkdir -p "$t/foundation" "$t/bench" "$t/build"
    cp "$config" "$t/.clang-tidy"
    printf '#pragma once\n\ninline int Twice(int value) {\n    return 2 * value;\n}\n' \
        > "$t/foundation/Twice.h"
    printf '#include "foundation/Twice.h"\n\nint Four() {\n    return Twice(2);\n}\n' \
        > "$t/foundation/Four.cpp"
    local entries=() f
    for f in "$@"; do
        entries+=("{\"directory\": \"$t/build\", \"command\": \"c++ -std=c++20 -I$t -c $t/$f\", \"file\": \"$t/$f\"}")
    done
    local IFS=,
    printf '[%s]\n' "${entries[*]}" > "$t/build/compile_commands.json"
}

# expect <case> <tree> <exit code> [text the output must hold]
expect() {
    run_case bash "$check" "$2/build" "$2"
    expect_case "$1" "$3" "${4:-}"
}

# A copy into a parameter that is only read: a finding of a check that is on.
finding=$'#include <string>\n\nstd::size_t Size(const std::string& text) {\n    std::string copy = text;\n    return copy.size();\n}\n'

t="$scratch/clean"
make_tree "$t" foundation/Four.cpp
expect "a clean source passes" "$t" 0 "1 files without findings"

t="$scratch/source"
make_tree "$t" foundation/Four.cpp foundation/Size.cpp
printf '%s' "$finding" > "$t/foundation/Size.cpp"
expect "a finding in a source fails with its place" "$t" 1 "foundation/Size.cpp:4:"

t="$scratch/header"
make_tree "$t" foundation/Four.cpp
printf '#pragma once\n\n#include <string>\n\ninline std::size_t Size(const std::string& text) {\n    std::string copy = text;\n    return copy.size();\n}\n' \
    > "$t/foundation/Twice.h"
expect "a finding in a header of the folders fails" "$t" 1 "foundation/Twice.h:6:"

t="$scratch/beside"
make_tree "$t" foundation/Four.cpp bench/Size.cpp
printf '%s' "$finding" > "$t/bench/Size.cpp"
expect "a source beside the layers is left alone" "$t" 0 "1 files without findings"

t="$scratch/none"
make_tree "$t" bench/Size.cpp
printf '%s' "$finding" > "$t/bench/Size.cpp"
expect "a build without the layers' sources fails" "$t" 1 "no source of"

exit $((failures > 0))
