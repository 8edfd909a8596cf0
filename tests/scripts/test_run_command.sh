#!/usr/bin/env bash
# The run command as a new user meets it: as root and as a user without
# root or sudo, with the program's packages installed and without, with only
# the tests' packages missing, on a fresh tree and on a configured one, and
# stopped by a signal while the program runs. It runs a copy of
# scripts/ in a tree of its own, with stand-ins for the system's commands
# (dpkg-query, apt-get, sudo, id, cmake) and for the built program and
# simulator, each of which writes what it was asked to a log; the PATH holds
# nothing else, so a command the script should not reach is not there.
#
#   test_run_command.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The cases' bookkeeping and the package commands' stand-ins.
source "$(dirname "$0")/stand_ins.sh"
link_system_tools bash env grep seq sleep mktemp rm sed nproc dirname cat head tail tr
cat >"$work/stand-ins/cmake" <<'EOF'
#!/usr/bin/env bash
echo "cmake $*" >>"$STAND_IN_LOG"
EOF
# A sudo for the user who may use it: it runs the command as given.
mkdir -p "$work/sudo"
cat >"$work/sudo/sudo" <<'EOF'
#!/usr/bin/env bash
echo "sudo $*" >>"$STAND_IN_LOG"
echo "[sudo] password for user:" >&2
[ -z "${STAND_IN_SUDO_FAILS:-}" ] || exit 1
exec "$@"
EOF
chmod +x "$work"/stand-ins/* "$work/sudo/sudo"

# A tree as a clone has it, with a program and a simulator "built".
tree=$work/tree
mkdir -p "$tree/scripts" "$tree/build/app" "$tree/build/tools"
cp "$source_dir/scripts/run" "$source_dir/scripts/install-packages" "$source_dir/scripts/packages" \
    "$source_dir/scripts/test-packages" "$tree/scripts/"
# The program ends at once, unless STAND_IN_APP_WAITS is set: then it runs
# until it is stopped. Both say in the log when a TERM stopped them.
cat >"$tree/build/app/brakmor" <<'EOF'
#!/usr/bin/env bash
echo "brakmor $*" >>"$STAND_IN_LOG"
echo $$ >"$STAND_IN_APP_PID"
if [ -n "${STAND_IN_APP_WAITS:-}" ]; then
    trap 'echo "brakmor stopped" >>"$STAND_IN_LOG"; kill "$sleeper"; exit 143' TERM
    sleep 600 &
    sleeper=$!
    wait "$sleeper"
fi
EOF
cat >"$tree/build/tools/vorlok-sim" <<'EOF'
#!/usr/bin/env bash
echo "vorlok-sim $*" >>"$STAND_IN_LOG"
echo $$ >"$STAND_IN_SIM_PID"
trap 'echo "vorlok-sim stopped" >>"$STAND_IN_LOG"; kill "$sleeper"; exit 143' TERM
echo ready
sleep 600 &
sleeper=$!
wait "$sleeper"
EOF
chmod +x "$tree/build/app/brakmor" "$tree/build/tools/vorlok-sim"
packages() { grep -v '^#' "$tree/scripts/$1" | grep -v '^$'; }
first_package=$(packages packages | head -n 1)
last_package=$(packages packages | tail -n 1)
test_packages=$(packages test-packages | tr '\n' ' ')
[ -n "$test_packages" ] || { echo "FAIL: no test packages listed"; exit 1; }

# The state of build/ a case starts from: none (fresh), or a configured tree
# whose cache holds the given lines.
fresh_tree() { rm -f "$tree/build/build.ninja" "$tree/build/CMakeCache.txt"; }
configured_tree() {
    : >"$tree/build/build.ninja"
    printf '%s\n' "$@" >"$tree/build/CMakeCache.txt"
}

# run_case NAME UID MISSING WITH_SUDO [VARIABLE=VALUE ...]: runs the command
# with the arguments "-test -debug"; its status, output and the log are kept.
run_case() {
    case_name=$1
    local uid=$2 missing=$3 with_sudo=$4
    shift 4
    local path=$work/stand-ins:$work/system
    if [ "$with_sudo" = yes ]; then
        path=$work/sudo:$path
    fi
    log=$work/$case_name.log
    output=$work/$case_name.out
    sim_pid_file=$work/$case_name.sim
    app_pid_file=$work/$case_name.app
    : >"$log"
    rm -f "$sim_pid_file" "$app_pid_file"
    status=0
    env -i PATH="$path" HOME="$work" STAND_IN_UID="$uid" STAND_IN_MISSING="$missing" STAND_IN_LOG="$log" \
        STAND_IN_SIM_PID="$sim_pid_file" STAND_IN_APP_PID="$app_pid_file" "$@" \
        "$work/system/bash" "$tree/scripts/run" -test -debug >"$output" 2>&1 </dev/null &
    run_pid=$!
    # A case that signals the command waits for it itself.
    if [ -z "${signal:-}" ]; then
        wait "$run_pid" || status=$?
    fi
}

logged() { grep -q -- "$1" "$log"; }

# What every run that goes on to the program must have done: built the
# program and the simulator and nothing else, started the program with the
# arguments, and stopped the simulator it started.
expect_started() {
    [ "$status" = 0 ] || fail "ended with status $status: $(cat "$output")"
    expect_built
    logged '^brakmor -test -debug$' || fail "the program was not started with the arguments"
    if ! compgen -G '/dev/ttyUSB*' >/dev/null && ! compgen -G '/dev/ttyACM*' >/dev/null; then
        [ -s "$sim_pid_file" ] || fail "no simulator was started"
        if [ -s "$sim_pid_file" ] && kill -0 "$(cat "$sim_pid_file")" 2>/dev/null; then
            fail "the simulator is still running after the program ended"
            kill "$(cat "$sim_pid_file")"
        fi
        grep -q "type 127.0.0.1" "$output" || fail "the address to connect to was not printed"
        # Whether or not the serial road follows, the line is whole.
        grep -q "type 127.0.0.1 and press Connect\.$" "$output" ||
            fail "the WIFI hint is not a whole sentence: $(grep "127.0.0.1" "$output")"
        # The whole way to Track Control, in the order the operator goes:
        # nothing is enabled before OK is pressed.
        steps=$(grep '^  [0-9]\. ' "$output" || true)
        expected_steps='  1. In the main window, press Configuration.
  2. Open the WIFI page, type 127.0.0.1 and press Connect.
  3. Press OK: only then is Track Control enabled.
  4. Press Track Control.'
        [ "$steps" = "$expected_steps" ] || fail "the way to connect is not given whole: $(cat "$output")"
        # The serial road is offered in its place, or said to be closed here.
        grep -qE "^  Or, in step 2, the Serial Port page: choose /dev/ttyVSIM0 and press Connect\.$|^  \(The Serial Port page cannot reach the simulator here" "$output" ||
            fail "the Serial Port page is not spoken of: $(cat "$output")"
    fi
}

# Built the program and the simulator and nothing else; configured build/
# first, as RelWithDebInfo without the tests, or not at all (expect_built
# unconfigured).
expect_built() {
    local configure='^cmake -S \. -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRAKMOR_TESTS=OFF'
    if [ "${1:-}" = unconfigured ]; then
        ! logged '^cmake -S' || fail "configured a configured tree again: $(grep '^cmake -S' "$log")"
    else
        logged "$configure" || fail "build/ not configured as RelWithDebInfo without the tests: $(grep '^cmake -S' "$log")"
    fi
    logged '^cmake --build build .*--target brakmor vorlok-sim$' || fail "did not build just the program and the simulator: $(grep -- --build "$log")"
}

expect_no_install() {
    ! logged '^apt-get' || fail "installed packages: $(grep '^apt-get' "$log")"
    ! logged '^sudo' || fail "reached for sudo: $(grep '^sudo' "$log")"
}

# A user without root or sudo whose packages are installed needs neither.
fresh_tree
run_case user-installed 1000 "" no
expect_started
expect_no_install
end_case

# Without them, one line says what to do, and nothing is built: root runs
# the one install command, then the user runs scripts/run again, so build/
# stays the user's.
run_case user-missing 1000 "$first_package $last_package" no
[ "$status" != 0 ] || fail "went on without the packages"
[ "$(wc -l <"$output")" = 1 ] || fail "said more than one line: $(cat "$output")"
for word in "$first_package $last_package" "as root" "scripts/install-packages" "BRAKMOR_SKIP_INSTALL=1" \
    "su -c '$tree/scripts/install-packages'" "then run scripts/run again as yourself"; do
    grep -qF -- "$word" "$output" || fail "the advice does not say \"$word\": $(cat "$output")"
done
! grep -qi "run scripts/run as root" "$output" || fail "the advice has the user build as root: $(cat "$output")"
! logged '^cmake' || fail "built although the packages are missing"
expect_no_install
end_case

# The tests' packages are not the run command's: missing all of them, it
# neither asks for them nor configures anything that needs them.
run_case user-without-test-packages 1000 "$test_packages" no
expect_started
expect_no_install
! grep -qF "not installed" "$output" || fail "spoke of the tests' packages: $(cat "$output")"
end_case
run_case sudo-without-test-packages 1000 "$test_packages" yes
expect_started
expect_no_install
end_case

# A user who may use sudo is asked for it only when something is missing.
run_case sudo-installed 1000 "" yes
expect_started
expect_no_install
end_case
run_case sudo-missing 1000 "$first_package" yes
expect_started
logged '^sudo scripts/install-packages$' || fail "did not install through sudo"
logged '^apt-get install' || fail "did not install the packages"
# It says that sudo may ask for a password before sudo asks.
told=$(grep -n "sudo may ask for your password" "$output" | head -n 1 | sed 's/:.*//' || true)
asked=$(grep -n "password for" "$output" | head -n 1 | sed 's/:.*//' || true)
[ -n "$told" ] && [ -n "$asked" ] && [ "$told" -lt "$asked" ] ||
    fail "did not say before sudo asked that it will ask for a password: $(cat "$output")"
end_case
# A sudo that fails (a wrong password, a user not allowed) leaves the advice.
run_case sudo-refused 1000 "$first_package" yes STAND_IN_SUDO_FAILS=1
[ "$status" != 0 ] || fail "went on without the packages"
grep -qF "su -c '$tree/scripts/install-packages'" "$output" || fail "gave no advice: $(cat "$output")"
! logged '^cmake' || fail "built although the packages are missing"
end_case

# Root installs what is missing itself, and nothing when nothing is.
run_case root-missing 0 "$first_package" no
expect_started
! logged '^sudo' || fail "root reached for sudo"
logged '^apt-get install' || fail "root did not install the packages"
end_case
run_case root-installed 0 "" no
expect_started
expect_no_install
end_case

# BRAKMOR_SKIP_INSTALL=1 builds with what is there, asking nobody.
run_case skip-install 1000 "$first_package" no BRAKMOR_SKIP_INSTALL=1
expect_started
expect_no_install
end_case

# A tree that is configured is only built: the build re-configures it
# by itself when a CMake file changed. Configured with the tests (by
# scripts/test) or without, as RelWithDebInfo, it is left so.
for tests in OFF ON; do
    configured_tree CMAKE_BUILD_TYPE:STRING=RelWithDebInfo "BRAKMOR_TESTS:BOOL=$tests" BRAKMOR_SANITIZE:BOOL=OFF
    run_case "configured-tests-$tests" 1000 "" no
    [ "$status" = 0 ] || fail "ended with status $status: $(cat "$output")"
    expect_built unconfigured
    end_case
done
# It is configured again when it is not what the run command builds: another
# build type, a sanitizer, fuzz or check build, a cache from before the
# choice of the tests, or a cache without its build file.
while read -r name lines; do
    # shellcheck disable=SC2086
    configured_tree $lines
    [ "$name" != no-build-file ] || rm "$tree/build/build.ninja"
    run_case "reconfigured-$name" 1000 "" no
    [ "$status" = 0 ] || fail "ended with status $status: $(cat "$output")"
    expect_built
    end_case
done <<'EOF'
debug CMAKE_BUILD_TYPE:STRING=Debug BRAKMOR_TESTS:BOOL=OFF
sanitize CMAKE_BUILD_TYPE:STRING=RelWithDebInfo BRAKMOR_TESTS:BOOL=ON BRAKMOR_SANITIZE:BOOL=ON
fuzz CMAKE_BUILD_TYPE:STRING=RelWithDebInfo BRAKMOR_TESTS:BOOL=ON BRAKMOR_FUZZ:BOOL=ON
odr-check CMAKE_BUILD_TYPE:STRING=RelWithDebInfo BRAKMOR_TESTS:BOOL=OFF BRAKMOR_ODR_CHECK:BOOL=ON
before-the-choice CMAKE_BUILD_TYPE:STRING=RelWithDebInfo
no-build-file CMAKE_BUILD_TYPE:STRING=RelWithDebInfo BRAKMOR_TESTS:BOOL=OFF
EOF
fresh_tree

# Stopped while the program runs (a TERM from a desktop or a service
# manager, the terminal closing), it stops the program, then the simulator.
for signal in TERM HUP; do
    run_case "stopped-by-$signal" 1000 "" no STAND_IN_APP_WAITS=1
    for _ in $(seq 200); do
        [ -s "$app_pid_file" ] && break
        sleep 0.05
    done
    if [ -s "$app_pid_file" ]; then
        kill -s "$signal" "$run_pid"
        for _ in $(seq 200); do
            kill -0 "$run_pid" 2>/dev/null || break
            sleep 0.05
        done
        if kill -0 "$run_pid" 2>/dev/null; then
            fail "still running after the $signal"
            kill -KILL "$run_pid"
        fi
        wait "$run_pid" || status=$?
        [ "$status" != 0 ] || fail "ended with status 0 after the $signal"
        for pid_file in "$app_pid_file" "$sim_pid_file"; do
            if [ -s "$pid_file" ] && kill -0 "$(cat "$pid_file")" 2>/dev/null; then
                fail "${pid_file##*.} is still running after the $signal"
                kill "$(cat "$pid_file")"
            fi
        done
        [ "$(grep stopped "$log" | tr '\n' ,)" = "brakmor stopped,vorlok-sim stopped," ] ||
            fail "did not stop the program, then the simulator: $(cat "$log")"
    else
        fail "the program did not start: $(cat "$output")"
        kill "$run_pid"
    fi
    end_case
done
unset signal

echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
