#!/usr/bin/env bash
# The run command as a new user meets it: as root and as a user without
# root or sudo, with the packages installed and without. It runs a copy of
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

failures=0
passes=0
case_failed=0
fail() {
    echo "FAIL: $case_name: $*"
    case_failed=1
}
end_case() {
    if [ "$case_failed" = 0 ]; then
        echo "PASS: $case_name"
        passes=$((passes + 1))
    else
        failures=$((failures + 1))
    fi
    case_failed=0
}

# The real tools the script uses, and nothing else.
mkdir -p "$work/system"
for tool in bash env grep seq sleep mktemp rm sed nproc dirname cat; do
    ln -s "$(command -v "$tool")" "$work/system/$tool"
done

# Stand-ins. STAND_IN_UID is what id -u says; a package named in
# STAND_IN_MISSING is not installed as far as dpkg-query knows.
mkdir -p "$work/stand-ins"
cat >"$work/stand-ins/id" <<'EOF'
#!/usr/bin/env bash
[ "$1" = -u ] && echo "$STAND_IN_UID"
EOF
cat >"$work/stand-ins/dpkg-query" <<'EOF'
#!/usr/bin/env bash
package=${!#}
for missing in $STAND_IN_MISSING; do
    [ "$missing" = "$package" ] && exit 1
done
printf installed
EOF
cat >"$work/stand-ins/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "apt-get $*" >>"$STAND_IN_LOG"
EOF
cat >"$work/stand-ins/cmake" <<'EOF'
#!/usr/bin/env bash
echo "cmake $*" >>"$STAND_IN_LOG"
EOF
# A sudo for the user who may use it: it runs the command as given.
mkdir -p "$work/sudo"
cat >"$work/sudo/sudo" <<'EOF'
#!/usr/bin/env bash
echo "sudo $*" >>"$STAND_IN_LOG"
exec "$@"
EOF
chmod +x "$work"/stand-ins/* "$work/sudo/sudo"

# A tree as a clone has it, with a program and a simulator "built".
tree=$work/tree
mkdir -p "$tree/scripts" "$tree/build/app" "$tree/build/tools"
cp "$source_dir/scripts/run" "$source_dir/scripts/install-packages" "$source_dir/scripts/packages" "$tree/scripts/"
cat >"$tree/build/app/brakmor" <<'EOF'
#!/usr/bin/env bash
echo "brakmor $*" >>"$STAND_IN_LOG"
EOF
cat >"$tree/build/tools/vorlok-sim" <<'EOF'
#!/usr/bin/env bash
echo "vorlok-sim $*" >>"$STAND_IN_LOG"
echo $$ >"$STAND_IN_SIM_PID"
echo ready
exec sleep 600
EOF
chmod +x "$tree/build/app/brakmor" "$tree/build/tools/vorlok-sim"
first_package=$(grep -v '^#' "$tree/scripts/packages" | grep -v '^$' | head -n 1)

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
    : >"$log"
    rm -f "$sim_pid_file"
    status=0
    env -i PATH="$path" HOME="$work" STAND_IN_UID="$uid" STAND_IN_MISSING="$missing" STAND_IN_LOG="$log" \
        STAND_IN_SIM_PID="$sim_pid_file" "$@" "$work/system/bash" "$tree/scripts/run" -test -debug \
        >"$output" 2>&1 </dev/null || status=$?
}

logged() { grep -q -- "$1" "$log"; }

# What every run that goes on to the program must have done: built the
# program and the simulator and nothing else, started the program with the
# arguments, and stopped the simulator it started.
expect_started() {
    [ "$status" = 0 ] || fail "ended with status $status: $(cat "$output")"
    logged '^cmake -S \. -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo$' || fail "build/ not configured as RelWithDebInfo"
    logged '^cmake --build build .*--target brakmor vorlok-sim$' || fail "did not build just the program and the simulator: $(grep -- --build "$log")"
    logged '^brakmor -test -debug$' || fail "the program was not started with the arguments"
    if ! compgen -G '/dev/ttyUSB*' >/dev/null && ! compgen -G '/dev/ttyACM*' >/dev/null; then
        [ -s "$sim_pid_file" ] || fail "no simulator was started"
        if [ -s "$sim_pid_file" ] && kill -0 "$(cat "$sim_pid_file")" 2>/dev/null; then
            fail "the simulator is still running after the program ended"
            kill "$(cat "$sim_pid_file")"
        fi
        grep -q "type 127.0.0.1" "$output" || fail "the address to connect to was not printed"
    fi
}

expect_no_install() {
    ! logged '^apt-get' || fail "installed packages: $(grep '^apt-get' "$log")"
    ! logged '^sudo' || fail "reached for sudo: $(grep '^sudo' "$log")"
}

# A user without root or sudo whose packages are installed needs neither.
run_case user-installed 1000 "" no
expect_started
expect_no_install
end_case

# Without them, one line says what to do, and nothing is built.
run_case user-missing 1000 "$first_package xvfb" no
[ "$status" != 0 ] || fail "went on without the packages"
[ "$(wc -l <"$output")" = 1 ] || fail "said more than one line: $(cat "$output")"
for word in "$first_package xvfb" "as root" "scripts/install-packages" "BRAKMOR_SKIP_INSTALL=1"; do
    grep -qF -- "$word" "$output" || fail "the advice does not say \"$word\": $(cat "$output")"
done
! logged '^cmake' || fail "built although the packages are missing"
expect_no_install
end_case

# A user who may use sudo is asked for it only when something is missing.
run_case sudo-installed 1000 "" yes
expect_started
expect_no_install
end_case
run_case sudo-missing 1000 xvfb yes
expect_started
logged '^sudo scripts/install-packages$' || fail "did not install through sudo"
logged '^apt-get install' || fail "did not install the packages"
end_case

# Root installs what is missing itself, and nothing when nothing is.
run_case root-missing 0 xvfb no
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

echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
