#!/usr/bin/env bash
# The program configured as the run command configures it, without the
# tests (-DBRAKMOR_TESTS=OFF), on a machine that lacks the tests' packages:
# pkg-config finds nothing (an empty search path, and a pkg-config that
# fails), so that a test, benchmark or fuzz target that reaches for it fails
# the configure. (Qt's own CMake package asks pkg-config for libxkbcommon,
# which it may go without; the program's libxcb is found without it.) The
# configure must succeed and its build must hold the program and the
# simulator and nothing of the tests.
#
#   test_program_configure.sh SOURCE_DIR [TOOLCHAIN_FILE]
#
# A cross-build's tests (scripts/check-armhf) give its toolchain file: the
# configure is then the same cross configure, where no compiler for the
# building machine need be installed.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
toolchain=()
if [ -n "${2:-}" ]; then
    toolchain=(-DCMAKE_TOOLCHAIN_FILE="$2")
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/bin" "$work/empty"
cat >"$work/bin/pkg-config" <<'EOS'
#!/bin/sh
echo "pkg-config: no package is installed here" >&2
exit 1
EOS
chmod +x "$work/bin/pkg-config"

failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

status=0
env PATH="$work/bin:$PATH" PKG_CONFIG_LIBDIR="$work/empty" PKG_CONFIG_PATH="$work/empty" \
    cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRAKMOR_TESTS=OFF \
    "${toolchain[@]}" >"$work/configure.out" 2>&1 || status=$?
if [ "$status" != 0 ]; then
    fail "the configure without the tests' packages failed (status $status):"
    sed 's/^/  /' "$work/configure.out"
    exit 1
fi
! grep -q "atspi" "$work/configure.out" || fail "the configure looked for atspi: $(grep atspi "$work/configure.out")"

# Every target the build knows: the program and the simulator are there,
# nothing of the tests, the fuzz targets or the benchmarks is.
targets=$(cmake --build "$work/build" -- -t targets all | sed 's/:.*//')
for wanted in brakmor vorlok-sim; do
    grep -qx "$wanted" <<<"$targets" || fail "no target $wanted"
done
unwanted=$(grep -E '^(test_|fuzz_|bench-|brakmor-key-listener$|brakmor_(testsupport|windowtest|realdisplay|loopback)$)' \
    <<<"$targets" || true)
[ -z "$unwanted" ] || fail "targets of the tests in the program's build: $(echo $unwanted)"
tests=$(cd "$work/build" && ctest -N | sed -n 's/^Total Tests: //p')
[ "$tests" = 0 ] || fail "$tests tests registered in the program's build"

if [ "$failed" = 0 ]; then
    echo "PASS: the program configures without the tests' packages, and its build holds nothing of the tests"
fi
exit "$failed"
