#!/usr/bin/env bash
# The desktop files as installed: cmake --install puts the editor's entry,
# its sound types and its icons where a desktop looks for them, the entry
# passes desktop-file-validate, and the types built into a MIME database
# name the editor's files, so that a file manager offers the editor for them.
set -euo pipefail
command -v desktop-file-validate >/dev/null && command -v update-mime-database >/dev/null || exit 77
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

cmake --install "$build" --prefix "$work/usr" >/dev/null
share="$work/usr/share"
entry="$share/applications/sonivex.desktop"
[ -f "$entry" ] || fail "no desktop entry"
desktop-file-validate "$entry"
grep -qx 'Exec=sonivex %f' "$entry" || fail "the entry does not pass the file to the editor"
[ -f "$share/icons/hicolor/scalable/apps/sonivex.svg" ] || fail "no scalable icon"
for size in 16 32 48 64 128 256; do
    png="$share/icons/hicolor/${size}x${size}/apps/sonivex.png"
    [ -f "$png" ] || fail "no ${size}x${size} icon"
    # The PNG's own width and height (IHDR, bytes 16 to 23).
    read -r w h < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $3 * 256 + $4, $7 * 256 + $8}')
    [ "$w $h" = "$size $size" ] || fail "the ${size}x${size} icon is ${w}x${h}"
done
[ -f "$share/mime/packages/sonivex.xml" ] || fail "no MIME package"

# A database of the shared types and ours, as update-mime-database builds it
# from the installed package file.
db="$work/db/mime"
mkdir -p "$db/packages"
cp /usr/share/mime/packages/freedesktop.org.xml "$share/mime/packages/sonivex.xml" "$db/packages/"
update-mime-database "$db"
grep -qx '50:audio/x-voc:\*\.voc' "$db/globs2" || fail "*.voc is not audio/x-voc"
grep -qx '50:audio/x-8svx:\*\.8svx' "$db/globs2" || fail "*.8svx is not audio/x-8svx"
grep -qx '50:audio/x-8svx:\*\.iff' "$db/globs2" || fail "*.iff is not audio/x-8svx"
# Every type the entry names is one the database knows, by name or alias.
types=$(sed -n 's/^MimeType=//p' "$entry" | tr ';' '\n' | sed '/^$/d')
[ -n "$types" ] || fail "the entry names no types"
for t in $types; do
    grep -qx "$t" "$db/types" || grep -q "^$t " "$db/aliases" || fail "unknown type $t"
done

# With gio, the database types files by their contents as a file manager does.
if command -v gio >/dev/null; then
    export XDG_DATA_HOME="$work/db" XDG_DATA_DIRS="$work/db"
    printf 'Creative Voice File\032\032\000\012\001\051\021' >"$work/sound.bin"
    printf 'FORM\000\000\000\0048SVX' >"$work/amiga.bin"
    for f in sound.bin:audio/x-voc amiga.bin:audio/x-8svx; do
        type=$(gio info -a standard::content-type "$work/${f%%:*}" | sed -n 's/^ *standard::content-type: //p')
        [ "$type" = "${f#*:}" ] || fail "${f%%:*} is typed $type"
    done
fi
echo "desktop files install and validate"
