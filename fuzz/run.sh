#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs each of them for a while. Run by hand; the test suite only replays the committed
# corpus (fuzz/corpus/) through the same targets.
#
# Usage: fuzz/run.sh [-m MINUTES] [-j JOBS] [-w WORK] [-x] [TARGET...]
#   -m MINUTES  time per target (default 5)
#   -j JOBS     fuzzing processes per target (libFuzzer -fork; default 1)
#   -w WORK     work folder, outside the checkout (default /var/tmp/orvanta-fuzz)
#   -x          stop a target at its first failure (otherwise each kind of failure is kept once
#               and fuzzing goes on, so that faults already known do not hide new ones)
#   TARGET      text_file numbers types settings startup renames load (default: all)
#
# The decimal separator is the locale's: LC_ALL=C (the default here) fuzzes with ".", and
# LC_ALL=ru_RU.UTF-8 with ",".
#
# In WORK:
#   build/              the clang build
#   corpus/<target>/    the work corpus: every input that reached new code, the committed corpus
#                       being read as well
#   findings/<target>/  one input per kind of failure (<hash>.input) with what broke (<hash>.txt)
#   artifacts/<target>/ inputs that crashed, leaked or hung (crash-*, leak-*, timeout-*, oom-*)
#   logs/<target>.log   libFuzzer's output
# Nothing is committed. To keep an input, copy it to fuzz/corpus/<target>/ under a name that says
# what it holds, and list it in fuzz/corpus/KNOWN_FAILURES while it fails.
set -euo pipefail

minutes=5
jobs=1
work=/var/tmp/orvanta-fuzz
stop_first=0
while getopts "m:j:w:x" option; do
    case $option in
        m) minutes=$OPTARG ;;
        j) jobs=$OPTARG ;;
        w) work=$OPTARG ;;
        x) stop_first=1 ;;
        *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))

root=$(cd "$(dirname "$0")/.." && pwd)
all_targets=(text_file numbers types settings startup renames load)
targets=("$@")
((${#targets[@]} > 0)) || targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
    [[ " ${all_targets[*]} " == *" $t "* ]] || { echo "no such target: $t" >&2; exit 2; }
done

# clang with the libFuzzer runtime (Debian 12: the archive comes with libclang-rt-14-dev).
fuzzer_runtime() {
    command -v clang++ >/dev/null || return 1
    local dir
    dir=$(clang++ -print-resource-dir)
    [[ -f $dir/lib/linux/libclang_rt.fuzzer-x86_64.a ]]
}
if ! fuzzer_runtime; then
    sudo=""
    [[ $(id -u) -eq 0 ]] || sudo=sudo
    echo "Installing clang and libclang-rt-14-dev"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends \
        clang libclang-rt-14-dev
    fuzzer_runtime || { echo "no libFuzzer runtime for clang++" >&2; exit 1; }
fi

mkdir -p "$work"/{logs,corpus,findings,artifacts}
build=$work/build
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVANTA_GUI=OFF -DORVANTA_BENCH=OFF -DORVANTA_FUZZ=ON >"$work/logs/cmake.log"
nice cmake --build "$build" -j2 --target "${targets[@]/#/fuzz_}" >"$work/logs/build.log" ||
    { tail -30 "$work/logs/build.log" >&2; exit 1; }

# The files of each input go to a folder in memory that goes with this script.
scratch=$(mktemp -d "$([[ -w /dev/shm ]] && echo /dev/shm || echo /tmp)/orvanta-fuzz-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export ORVANTA_FUZZ_SCRATCH=$scratch
export LC_ALL=${LC_ALL:-C}

# CPU seconds of this shell's finished children (user + system), from /proc.
child_cpu_ticks() {
    local stat
    stat=$(sed 's/^.*) //' /proc/$$/stat)
    read -r -a fields <<<"$stat"
    echo $((fields[13] + fields[14]))
}
ticks=$(getconf CLK_TCK)

summary=()
for t in "${targets[@]}"; do
    corpus=$work/corpus/$t
    artifacts=$work/artifacts/$t
    findings=$work/findings/$t
    mkdir -p "$corpus" "$artifacts" "$findings"
    args=(-max_total_time=$((minutes * 60)) -timeout=20 -rss_limit_mb=2560 -max_len=4096
        -print_final_stats=1 -artifact_prefix="$artifacts/")
    [[ -f $root/fuzz/dict/$t.dict ]] && args+=(-dict="$root/fuzz/dict/$t.dict")
    if ((stop_first)); then
        unset ORVANTA_FUZZ_FINDINGS
        ((jobs > 1)) && args+=(-fork="$jobs")
    else
        export ORVANTA_FUZZ_FINDINGS=$findings
        args+=(-fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
    fi
    stamp=$work/logs/$t.start
    : >"$stamp"
    before_inputs=$(find "$corpus" -type f | wc -l)
    before_cpu=$(child_cpu_ticks)
    echo "fuzzing $t for $minutes min ($jobs process(es)), log: $work/logs/$t.log"
    status=0
    "$build/fuzz/fuzz_$t" "${args[@]}" "$corpus" "$root/fuzz/corpus/$t" \
        >"$work/logs/$t.log" 2>&1 || status=$?
    after_cpu=$(child_cpu_ticks)
    cpu=$(awk -v t=$((after_cpu - before_cpu)) -v hz="$ticks" 'BEGIN { printf "%.1f", t / hz / 60 }')
    new_inputs=$(($(find "$corpus" -type f | wc -l) - before_inputs))
    found=()
    # Findings of earlier runs stay in the work folder; those of this run are marked new.
    for f in "$findings"/*.txt "$artifacts"/*; do
        [[ -f $f ]] || continue
        age=""
        [[ $f -nt $stamp ]] && age="new "
        if [[ $f == *.txt ]]; then
            found+=("${age}finding $(basename "$f" .txt): $(sed -n 2p "$f")")
        else
            found+=("${age}artifact $(basename "$f")")
        fi
    done
    if ((status != 0)) && ((${#found[@]} == 0)); then
        found+=("the fuzzer ended with exit code $status; see the log")
    fi
    if ((${#found[@]} == 0)); then
        result="nothing found"
    else
        result="${#found[@]} found"
    fi
    summary+=("$(printf '%-10s %6s CPU-min  %5d new inputs  %s' "$t" "$cpu" "$new_inputs" "$result")")
    for line in "${found[@]}"; do
        summary+=("           $line")
    done
done

echo
echo "target     CPU time           work corpus      result (in $work)"
printf '%s\n' "${summary[@]}"
