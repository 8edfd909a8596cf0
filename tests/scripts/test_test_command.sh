#!/usr/bin/env bash
# The test command and the fuzz command against stand-ins for the system's
# commands (dpkg-query, apt-get, id) and for cmake and ctest, each of which
# writes what it was asked to a log: the heading of each phase before the
# phase, every phase run also when one before it failed, the summary of
# every phase at the end with the totals as its last line, the exit status,
# the tests' packages named when missing, and no temporary folder of the
# fuzz targets left behind, also when one fails.
#
#   test_test_command.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The cases' bookkeeping and the package commands' stand-ins.
source "$(dirname "$0")/stand_ins.sh"
link_system_tools bash env grep seq sleep mktemp rm sed nproc dirname cat tee tail head
# More stand-ins: cmake fails the build of a folder named in
# STAND_IN_BUILD_FAILS; ctest, run in a folder named in STAND_IN_TESTS_FAIL,
# has one of its five tests fail. In build-fuzz/ it first makes a temporary
# folder, as a fuzz target does, which it leaves.
cat >"$work/stand-ins/cmake" <<'EOS'
#!/usr/bin/env bash
echo "cmake $*" >>"$STAND_IN_LOG"
echo "cmake $*"
if [ "$1" = --build ]; then
    for folder in $STAND_IN_BUILD_FAILS; do
        [ "$2" = "$folder" ] && { echo "FAILED: the build of $2"; exit 1; }
    done
fi
exit 0
EOS
cat >"$work/stand-ins/ctest" <<'EOS'
#!/usr/bin/env bash
folder=${PWD##*/}
echo "ctest in $folder $*" >>"$STAND_IN_LOG"
echo "ctest in $folder/"
if [ "$folder" = build-fuzz ]; then
    mktemp -d "${TMPDIR:-/tmp}/brakmor-fuzz-XXXXXX" >/dev/null
fi
for failing in $STAND_IN_TESTS_FAIL; do
    if [ "$folder" = "$failing" ]; then
        echo "80% tests passed, 1 tests failed out of 5"
        exit 8
    fi
done
echo "100% tests passed, 0 tests failed out of 5"
EOS
chmod +x "$work"/stand-ins/*

tree=$work/tree
mkdir -p "$tree/scripts" "$tree/build" "$tree/build-odr" "$tree/build-asan" "$tree/build-fuzz"
cp "$source_dir/scripts/test" "$source_dir/scripts/fuzz" "$source_dir/scripts/install-packages" \
    "$source_dir/scripts/packages" "$source_dir/scripts/test-packages" "$tree/scripts/"
test_package=$(grep -v '^#' "$tree/scripts/test-packages" | grep -v '^$' | tail -n 1)
program_package=$(grep -v '^#' "$tree/scripts/packages" | grep -v '^$' | head -n 1)

# run_case NAME UID MISSING [VARIABLE=VALUE ...]: runs scripts/test with its
# own temporary folder; its status, output and the log are kept.
run_case() {
    case_name=$1
    local uid=$2 missing=$3
    shift 3
    log=$work/$case_name.log
    output=$work/$case_name.out
    scratch=$work/$case_name.tmp
    : >"$log"
    mkdir -p "$scratch"
    status=0
    env -i PATH="$work/stand-ins:$work/system" HOME="$work" TMPDIR="$scratch" STAND_IN_UID="$uid" \
        STAND_IN_MISSING="$missing" STAND_IN_LOG="$log" STAND_IN_BUILD_FAILS= STAND_IN_TESTS_FAIL= "$@" \
        "$work/system/bash" "$tree/scripts/test" >"$output" 2>&1 </dev/null || status=$?
}

logged() { grep -q -- "$1" "$log"; }
# The number of the first line of the output that holds the text; 0 for none.
line_of() { grep -nF -- "$1" "$output" | head -n 1 | sed 's/:.*//' | grep . || echo 0; }

# Every phase ran, each after its heading and before the next one's, the
# summary after them all; the last line gives the totals.
expect_every_phase() {
    local previous=0 mark at
    for mark in "phase 1 of 4, plain tests" "cmake -S . -B build " "cmake --build build -j" \
        "phase 2 of 4, ODR link" "cmake --build build-odr" \
        "phase 3 of 4, sanitizer tests" "cmake --build build-asan -j" "ctest in build-asan/" \
        "phase 4 of 4, fuzz targets" "ctest in build-fuzz/" \
        "scripts/test: summary" "plain tests" "ODR link" "sanitizer tests" "fuzz targets" "all phases:"; do
        at=$(grep -nF -- "$mark" "$output" | sed 's/:.*//' | while read -r n; do
            [ "$n" -gt "$previous" ] && { echo "$n"; break; }; done || true)
        if [ -z "$at" ]; then
            fail "\"$mark\" not where it belongs (after line $previous): $(cat "$output")"
            return
        fi
        previous=$at
    done
    [ "$(tail -n 1 "$output")" = "$1" ] || fail "the last line is not \"$1\": $(tail -n 8 "$output")"
}

# The summary's line of a phase.
expect_summary() {
    local line
    line=$(sed -n '/scripts\/test: summary/,$p' "$output" | grep -F -- "$1" || true)
    [[ "$line" == *"$2"* ]] || fail "the summary's line of $1 does not say \"$2\": $line"
}

expect_no_fuzz_folder() {
    local left
    left=$(find "$scratch" -mindepth 1 -maxdepth 1 | head -n 5)
    [ -z "$left" ] || fail "left temporary folders behind: $left"
}

run_case all-pass 1000 ""
[ "$status" = 0 ] || fail "ended with status $status"
expect_every_phase "16 passed, 0 failed"
expect_summary "plain tests" "5 passed, 0 failed"
expect_summary "ODR link" "passed"
expect_summary "sanitizer tests" "5 passed, 0 failed"
expect_summary "fuzz targets" "5 passed, 0 failed"
expect_no_fuzz_folder
! logged '^apt-get' || fail "installed packages"
end_case

# A failure in one phase fails the run, and the phases after it still run.
while read -r name variable totals phase result; do
    run_case "$name" 1000 "" "$variable"
    [ "$status" != 0 ] || fail "ended with status 0"
    expect_every_phase "${totals//_/ }"
    expect_summary "${phase//_/ }" "${result//_/ }"
    expect_no_fuzz_folder
    end_case
done <<'EOS'
plain-test-fails STAND_IN_TESTS_FAIL=build 15_passed,_1_failed plain_tests 4_passed,_1_failed
plain-build-fails STAND_IN_BUILD_FAILS=build 11_passed,_1_failed plain_tests 0_passed,_1_failed
odr-link-fails STAND_IN_BUILD_FAILS=build-odr 15_passed,_1_failed ODR_link failed
sanitizer-test-fails STAND_IN_TESTS_FAIL=build-asan 15_passed,_1_failed sanitizer_tests 4_passed,_1_failed
fuzz-target-fails STAND_IN_TESTS_FAIL=build-fuzz 15_passed,_1_failed fuzz_targets 4_passed,_1_failed
EOS

# Without a package of the tests (or of the program), a user is told which,
# and how root installs them, and nothing is built.
run_case user-missing 1000 "$program_package $test_package"
[ "$status" != 0 ] || fail "went on without the packages"
for word in "$program_package $test_package" "su -c '$tree/scripts/install-packages --tests'" \
    "then run scripts/test again"; do
    grep -qF -- "$word" "$output" || fail "does not say \"$word\": $(cat "$output")"
done
! logged '^cmake' || fail "built without the packages"
! logged '^apt-get' || fail "installed packages as a user"
end_case

# Root installs them, the tests' with the program's, and goes on.
run_case root-missing 0 "$test_package"
[ "$status" = 0 ] || fail "ended with status $status: $(tail -n 5 "$output")"
logged "^apt-get install .*$program_package.*$test_package" || fail "did not install the packages: $(cat "$log")"
expect_every_phase "16 passed, 0 failed"
end_case

# The fuzz command alone leaves no temporary folder either.
case_name=fuzz-alone
scratch=$work/fuzz-alone.tmp
log=$work/fuzz-alone.log
mkdir -p "$scratch"
status=0
env -i PATH="$work/stand-ins:$work/system" HOME="$work" TMPDIR="$scratch" STAND_IN_LOG="$log" \
    STAND_IN_BUILD_FAILS= STAND_IN_TESTS_FAIL=build-fuzz "$work/system/bash" "$tree/scripts/fuzz" \
    >"$work/fuzz-alone.out" 2>&1 </dev/null || status=$?
[ "$status" != 0 ] || fail "ended with status 0 although a target failed"
grep -q '^ctest in build-fuzz' "$log" || fail "ran no fuzz target"
expect_no_fuzz_folder
end_case

echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
