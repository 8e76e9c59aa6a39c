#!/usr/bin/env bash
# The input generator of the benchmarks as a clone has it: the loading benchmark and
# compare-builds.py find bench/gen_ini.py on their own, and end with exit code 1, saying why,
# when python3 is missing, when the generator is missing and when it fails.
# Usage: bench_generator_test.sh <source folder> <path of loading_bench>
set -uo pipefail

source_folder=$1
loading_bench=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
source "$(dirname "${BASH_SOURCE[0]}")/cases.sh"

fail() {
    echo "FAIL: $1"
    failures=$((failures + 1))
}

# expect <what> <wanted exit code> <text the output must hold> <command...>
expect() {
    local what=$1 code=$2 text=$3
    shift 3
    run_case "$@"
    expect_case "$what" "$code" "$text"
}

generator=$source_folder/bench/gen_ini.py
[[ -f $generator ]] || fail "the generator is not in the clone at $generator"

# A generator that starts and then fails, and a checker that gives the same answer to every run.
printf 'import sys\nsys.exit(3)\n' > "$scratch/failing_gen.py"
printf '#!/bin/sh\nexit 0\n' > "$scratch/checker"
chmod +x "$scratch/checker"

# The benchmark is started by its path, with a PATH that holds no python3: it still finds its own
# generator, so that what it reports missing is python3.
expect "loading_bench without python3" 1 "python3 is not on PATH; the input generator '$generator'" \
    env PATH="$scratch/empty" "$loading_bench" --small-only --repeat 1
expect "loading_bench with a missing generator" 1 "the input generator '$scratch/none.py' is missing" \
    "$loading_bench" "$scratch/none.py" --small-only --repeat 1
expect "loading_bench with a failing generator" 1 "generating 200 sections failed" \
    "$loading_bench" "$scratch/failing_gen.py" --small-only --repeat 1

compare=$source_folder/scripts/compare-builds.py
# examples/ and the three generated sets, each run twice in two locales.
expect "compare-builds.py from the clone" 0 "4 sets, 16 runs per binary: 0 differences" \
    python3 "$compare" "$scratch/checker" "$scratch/checker" --broken 0
expect "compare-builds.py with a failing generator" 1 "failed (exit code 3); no comparison" \
    python3 "$compare" "$scratch/checker" "$scratch/checker" --broken 0 \
    --gen "$scratch/failing_gen.py"
# A copy of the script in a tree without bench/: it looks beside its own folder, not here.
mkdir -p "$scratch/tree/scripts"
cp "$compare" "$scratch/tree/scripts/"
expect "compare-builds.py in a tree without the generator" 1 \
    "the input generator '$scratch/tree/bench/gen_ini.py' is missing; no comparison" \
    python3 "$scratch/tree/scripts/compare-builds.py" "$scratch/checker" "$scratch/checker"

if [[ $failures -ne 0 ]]; then
    echo "$failures failures"
    exit 1
fi
echo "all cases passed"
