# Shared by the tests of the project's scripts, which source it: run a case, then check its exit
# code and output. Failures are counted in the caller's $failures.

# run_case <command...>: runs the command; its output (both streams) goes to case_out and its
# exit code to case_rc.
run_case() {
    case_out=$("$@" 2>&1)
    case_rc=$?
}

# expect_case <case> <exit code> [texts the output must hold...]: checks the last run_case.
expect_case() {
    local name=$1 code=$2 want
    if [[ $case_rc -ne $code ]]; then
        echo "FAIL $name: exit $case_rc, expected $code"$'\n'"$case_out"
        failures=$((failures + 1))
        return
    fi
    for want in "${@:3}"; do
        if [[ -n $want && $case_out != *"$want"* ]]; then
            echo "FAIL $name: output lacks: $want"$'\n'"$case_out"
            failures=$((failures + 1))
            return
        fi
    done
    echo "ok   $name"
}
