# Shared by the shell tests of the scripts, sourced once $work is set: the
# cases' bookkeeping, a folder of the real tools a script may use
# ($work/system, filled by link_system_tools) and the stand-ins for the
# package commands in $work/stand-ins. STAND_IN_UID is what id -u says; a
# package named in STAND_IN_MISSING is not installed as far as dpkg-query
# knows; apt-get writes what it was asked to STAND_IN_LOG.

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
link_system_tools() {
    mkdir -p "$work/system"
    for tool in "$@"; do
        ln -s "$(command -v "$tool")" "$work/system/$tool"
    done
}

mkdir -p "$work/stand-ins"
cat >"$work/stand-ins/id" <<'EOS'
#!/usr/bin/env bash
[ "$1" = -u ] && echo "$STAND_IN_UID"
EOS
cat >"$work/stand-ins/dpkg-query" <<'EOS'
#!/usr/bin/env bash
package=${!#}
for missing in $STAND_IN_MISSING; do
    [ "$missing" = "$package" ] && exit 1
done
printf installed
EOS
cat >"$work/stand-ins/apt-get" <<'EOS'
#!/usr/bin/env bash
echo "apt-get $*" >>"$STAND_IN_LOG"
EOS
