#!/usr/bin/env bash
# The Debian packages of a build folder, in two steps:
#   check-packages.sh build BUILD_DIR PACKAGE_DIR
#     builds them into PACKAGE_DIR with cpack and checks them: files and control fields, lintian,
#     and that the packaged unit is the one `zentranasvc install` writes;
#   check-packages.sh install BUILD_DIR PACKAGE_DIR
#     as root, installs them, checks the account, the home and the enabled unit, runs the
#     installed service as its account and pings it with the installed zentranactl (so it needs
#     the console port), then removes and purges them.
# Ends with 77 (skipped) where a step cannot run here, saying why.
set -euo pipefail

mode=$1
build=$(cd "$2" && pwd)
packages=$3
skip() {
    echo "SKIPPED: $*"
    exit 77
}
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

work=$(mktemp -d)
service_pid=""
cleanup() {
    if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

field() { dpkg-deb -f "$1" "$2"; }
expect_field() {
    local deb=$1 name=$2 pattern=$3
    field "$deb" "$name" | grep -Eq "$pattern" ||
        fail "$(basename "$deb"): $name is '$(field "$deb" "$name")', expected /$pattern/"
}
expect_files() {
    local deb=$1
    shift
    dpkg-deb -c "$deb" | awk '{print $6}' | sed 's#^\./#/#' >"$work/files"
    for file in "$@"; do
        grep -qx "$file" "$work/files" || fail "$(basename "$deb") lacks $file"
    done
}

find_packages() {
    server=$(ls "$packages"/zentrana-server_*.deb 2>/dev/null) || skip "no packages were built"
    console=$(ls "$packages"/zentrana-console_*.deb 2>/dev/null) || skip "no packages were built"
}

build_and_check() {
    for tool in cpack dpkg-deb dpkg-shlibdeps; do
        command -v "$tool" >/dev/null || skip "$tool is not installed; Debian packages cannot be built here"
    done
    rm -rf "$packages"
    cpack --config "$build/CPackConfig.cmake" -B "$packages" >"$work/cpack.log" 2>&1 ||
        { cat "$work/cpack.log"; fail "cpack could not build the packages"; }
    find_packages

    # Control fields: names, the shared libraries found by dpkg-shlibdeps, and what the maintainer
    # scripts need.
    expect_field "$server" Package '^zentrana-server$'
    expect_field "$server" Depends 'adduser'
    expect_field "$server" Depends 'libsqlite3-0'
    expect_field "$server" Depends 'libcurl4'
    expect_field "$server" Maintainer '^.+ <.+@.+>$'
    expect_field "$console" Package '^zentrana-console$'
    expect_field "$console" Depends 'libqt6widgets6'
    expect_field "$console" Recommends 'zentrana-server'
    for deb in "$server" "$console"; do
        expect_field "$deb" Version '^[0-9]+\.[0-9]+\.[0-9]+$'
        expect_field "$deb" Section '^net$'
        expect_field "$deb" Installed-Size '^[0-9]+$'
        echo "$(basename "$deb"): installed size $(field "$deb" Installed-Size) KiB"
    done
    dpkg-deb -e "$server" "$work/control"
    for script in postinst prerm postrm; do
        [ -x "$work/control/$script" ] || fail "zentrana-server has no executable $script"
    done

    expect_files "$server" /usr/sbin/zentranasvc /usr/bin/zentranactl \
        /usr/lib/systemd/system/zentranasvc.service \
        /usr/share/man/man8/zentranasvc.8.gz /usr/share/man/man1/zentranactl.1.gz \
        /usr/share/bash-completion/completions/zentranactl \
        /usr/share/doc/zentrana-server/copyright /usr/share/doc/zentrana-server/changelog.gz
    expect_files "$console" /usr/bin/zentrana /usr/share/man/man1/zentrana.1.gz \
        /usr/share/applications/zentrana.desktop /usr/share/icons/hicolor/scalable/apps/zentrana.svg \
        /usr/share/zentrana/help/index.html /usr/share/doc/zentrana-console/copyright

    # The server's files belong to the server only: no console, no tests, no benchmarks.
    dpkg-deb -c "$server" | awk '{print $6}' | grep -E 'zentrana$|_tests$|bench_' |
        grep -v -e zentranasvc -e zentranactl && fail "zentrana-server carries files of others"

    # The packaged unit is the one `zentranasvc install` writes, at the package's paths.
    dpkg-deb -x "$server" "$work/root"
    mkdir -p "$work/units" "$work/home"
    ZENTRANA_SYSTEMD_UNIT_DIR="$work/units" ZENTRANA_SYSTEMCTL=true ZENTRANA_USERADD=false \
        "$build/bin/zentranasvc" install silent --home "$work/home" --user "$(id -un)"
    sed -e "s#\"$build/bin/zentranasvc\"#\"/usr/sbin/zentranasvc\"#" \
        -e "s#\"$work/home\"#\"/var/lib/zentrana\"#g" \
        -e "s#^User=$(id -un)\$#User=zentrana#" -e "s#^Group=$(id -gn)\$#Group=zentrana#" \
        "$work/units/zentranasvc.service" >"$work/installed.service"
    diff -u "$work/root/usr/lib/systemd/system/zentranasvc.service" "$work/installed.service" ||
        fail "the packaged unit differs from what zentranasvc install writes"
    if command -v systemd-analyze >/dev/null; then
        systemd-analyze security --offline=true --no-pager \
            "$work/root/usr/lib/systemd/system/zentranasvc.service" 2>/dev/null | tail -1 || true
    fi

    if command -v lintian >/dev/null; then
        local linted=0
        lintian --fail-on error,warning "$server" "$console" >"$work/lintian" 2>&1 || linted=$?
        grep -v 'root privileges' "$work/lintian" || true
        [ "$linted" -eq 0 ] || fail "lintian found errors or warnings in the packages"
    else
        echo "lintian is not installed; the packages were not linted"
    fi
    echo "PASSED: built and checked"
}

install_remove_and_purge() {
    find_packages
    if [ "$(id -u)" -ne 0 ]; then
        skip "installing the packages needs root"
    fi
    if dpkg-query -W -f='${Status}' zentrana-server zentrana-console 2>/dev/null | grep -q installed; then
        skip "Zentrana is installed on this machine and is left alone"
    fi
    if getent passwd zentrana >/dev/null || [ -e /var/lib/zentrana ]; then
        skip "an account or home named zentrana exists here and is left alone"
    fi

    export DEBIAN_FRONTEND=noninteractive
    dpkg -i "$server" "$console" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i failed"; }
    purge() { dpkg -P zentrana-console zentrana-server >/dev/null 2>&1 || true; }
    trap 'purge; cleanup' EXIT

    [ "$(/usr/sbin/zentranasvc --version)" = "zentranasvc $(field "$server" Version)" ] ||
        fail "the installed zentranasvc --version says '$(/usr/sbin/zentranasvc --version)'"
    getent passwd zentrana | grep -q ':/var/lib/zentrana:/usr/sbin/nologin$' ||
        fail "no system account zentrana with its home: $(getent passwd zentrana)"
    [ "$(stat -c '%U:%G %a' /var/lib/zentrana)" = "zentrana:zentrana 700" ] ||
        fail "/var/lib/zentrana is $(stat -c '%U:%G %a' /var/lib/zentrana)"
    wants=/etc/systemd/system/multi-user.target.wants/zentranasvc.service
    [ -L "$wants" ] || fail "the unit is not enabled"

    # The service runs as its account with its data in its home, as the unit starts it.
    if command -v setpriv >/dev/null; then
        setpriv --reuid zentrana --regid zentrana --clear-groups \
            /usr/sbin/zentranasvc --home /var/lib/zentrana >"$work/service.log" 2>&1 &
        service_pid=$!
        answered=no
        for _ in $(seq 1 50); do
            if /usr/bin/zentranactl MAIN PINGSERVER >"$work/ping" 2>&1; then
                answered=yes
                break
            fi
            sleep 0.2
        done
        [ "$answered" = yes ] ||
            { cat "$work/ping" "$work/service.log"; fail "the installed service did not answer PINGSERVER"; }
        kill "$service_pid"
        wait "$service_pid" || true
        service_pid=""
        [ -n "$(find /var/lib/zentrana -mindepth 1 -print -quit)" ] ||
            fail "the service wrote nothing into /var/lib/zentrana"
        [ -z "$(find /var/lib/zentrana ! -user zentrana -print -quit)" ] ||
            fail "files in /var/lib/zentrana that are not the account's"
    fi

    dpkg -r zentrana-console zentrana-server >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -r failed"; }
    [ ! -e /usr/sbin/zentranasvc ] || fail "dpkg -r left /usr/sbin/zentranasvc"
    [ ! -e "$wants" ] || fail "dpkg -r left the unit enabled"
    [ -d /var/lib/zentrana ] || fail "dpkg -r removed the data"
    getent passwd zentrana >/dev/null || fail "dpkg -r removed the account"

    # Installed again after a removal, the service is enabled again, like a new installation.
    dpkg -i "$server" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i after dpkg -r failed"; }
    [ -L "$wants" ] || fail "the unit is not enabled again after a removal and a new installation"

    dpkg -P zentrana-console zentrana-server >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -P failed"; }
    [ ! -e /var/lib/zentrana ] || fail "dpkg -P left /var/lib/zentrana"
    ! getent passwd zentrana >/dev/null || fail "dpkg -P left the account"
    ! getent group zentrana >/dev/null || fail "dpkg -P left the group"
    echo "PASSED: installed, ran, removed and purged"
}

case "$mode" in
    build) build_and_check ;;
    install) install_remove_and_purge ;;
    *) fail "unknown step $mode (build or install)" ;;
esac
