#!/bin/sh
# scripts/setup.sh and scripts/build.sh against stand-ins for dpkg-query, apt-get and cmake that
# write down how they were called: setup.sh asks dpkg about every package in one call and installs
# exactly the missing ones (nothing when none is); build.sh configures a build folder only while it
# has no build system, and builds every time.
# Usage: check_scripts.sh SOURCE_DIR
set -eu
root=${1:?source folder}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fakes=$work/bin
mkdir -p "$fakes"
log=$work/log

# dpkg-query -W -f=FORMAT PACKAGE…: a line "<name> install ok installed" for each package but those
# named in FAKE_MISSING, which it knows as not installed.
cat >"$fakes/dpkg-query" <<'FAKE'
#!/bin/sh
echo "dpkg-query" >>"$FAKE_LOG"
for arg in "$@"; do
    case "$arg" in -*) continue ;; esac
    case " ${FAKE_MISSING:-} " in
        *" $arg "*) echo "$arg deinstall ok config-files" ;;
        *) echo "$arg install ok installed" ;;
    esac
done
FAKE
cat >"$fakes/apt-get" <<'FAKE'
#!/bin/sh
echo "apt-get $*" >>"$FAKE_LOG"
FAKE
cat >"$fakes/sudo" <<'FAKE'
#!/bin/sh
exec "$@"
FAKE
cat >"$fakes/cmake" <<'FAKE'
#!/bin/sh
echo "cmake $*" >>"$FAKE_LOG"
FAKE
chmod +x "$fakes"/*

status=0
fail() {
    echo "FAIL: $*"
    status=1
}
run() { # run SCRIPT [ARGS…] with the stand-ins first on the PATH and a fresh log
    : >"$log"
    PATH="$fakes:$PATH" FAKE_LOG="$log" "$@" >/dev/null 2>&1 || fail "$* exited with $?"
}
count() { grep -c "^$1" "$log" || true; }

# setup.sh: what is missing is installed, in one query.
for missing in "" "libqt6svg6" "ffmpeg gnome-keyring"; do
    export FAKE_MISSING="$missing"
    run "$root/scripts/setup.sh"
    [ "$(count dpkg-query)" = 1 ] || fail "missing '$missing': $(count dpkg-query) dpkg-query calls, not one"
    installs=$(grep '^apt-get install' "$log" | sed 's/.*--no-install-recommends *//' || true)
    if [ "$installs" != "$missing" ]; then
        fail "missing '$missing': installed '$installs'"
    fi
done
export FAKE_MISSING=""

# build.sh: a configure only where the folder has no build system.
build=$work/build
for case in empty failed-configure configured; do
    rm -rf "$build"
    mkdir -p "$build"
    case $case in
        failed-configure) touch "$build/CMakeCache.txt" ;;
        configured) touch "$build/CMakeCache.txt" "$build/build.ninja" ;;
    esac
    TAVRELLO_BUILD_DIR=$build run "$root/scripts/build.sh" --target tavrello
    configures=$(grep -c '^cmake -S' "$log" || true)
    expected=1
    [ "$case" = configured ] && expected=0
    [ "$configures" = "$expected" ] || fail "$case folder: $configures configures, expected $expected"
    grep -q "^cmake --build $build .*--target tavrello" "$log" || fail "$case folder: not built"
done

[ "$status" = 0 ] && echo "scripts: setup and build checked"
exit "$status"
