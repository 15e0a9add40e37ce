#!/usr/bin/env bash
# The Debian package installs and removes cleanly: built from the build
# tree with CPack, installed with dpkg into a scratch root with its own
# package database, its programs run, and removal leaves nothing behind.
set -euo pipefail
command -v dpkg-deb >/dev/null && command -v cpack >/dev/null || exit 77   # not a Debian host
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null)
deb=$(ls "$work"/out/sonivex_*.deb)

# What the package says of itself.
dpkg-deb --field "$deb" Package | grep -qx sonivex
dpkg-deb --field "$deb" Depends | grep -q 'libsdl2-2\.0-0'
contents=$(dpkg-deb --contents "$deb")
for f in sonivex emsplay sonicfg unkombu ulaw2snd sbfind; do
    grep -q "\./usr/bin/$f\$" <<<"$contents" || { echo "no /usr/bin/$f"; exit 1; }
    grep -q "\./usr/share/man/man1/$f\.1" <<<"$contents" || { echo "no man page for $f"; exit 1; }
done
grep -q '\./usr/share/doc/sonivex/USER-GUIDE\.md' <<<"$contents" || { echo "no user guide"; exit 1; }
for f in applications/sonivex.desktop mime/packages/sonivex.xml icons/hicolor/scalable/apps/sonivex.svg \
         icons/hicolor/48x48/apps/sonivex.png; do
    grep -q "\./usr/share/$f\$" <<<"$contents" || { echo "no /usr/share/$f"; exit 1; }
done

# Installed into a scratch root: the host's libraries stand for the
# dependencies, which that root's empty database does not list.
root="$work/root"
admin="$root/var/lib/dpkg"
mkdir -p "$admin/updates" "$admin/info"
touch "$admin/status" "$admin/available"
dpkg_here() {
    dpkg --root="$root" --admindir="$admin" --force-not-root --force-bad-path \
         --force-depends --force-script-chrootless --log=/dev/null "$@" >>"$work/dpkg.log" 2>&1 \
        || { cat "$work/dpkg.log"; exit 1; }
}
dpkg_here -i "$deb"
dpkg-query --admindir="$admin" -W -f='${Status}\n' sonivex | grep -qx 'install ok installed'
for f in sonivex emsplay sonicfg unkombu ulaw2snd sbfind; do
    "$root/usr/bin/$f" --version </dev/null 2>/dev/null | grep -q . \
        || { echo "$f --version says nothing"; exit 1; }
done

dpkg_here -r sonivex
left=$(find "$root" -path "$admin" -prune -o -type f -print)
[ -z "$left" ] || { echo "left after removal:"; echo "$left"; exit 1; }
echo "package installs, runs and removes cleanly"
