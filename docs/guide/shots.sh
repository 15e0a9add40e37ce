#!/bin/sh
# Takes the user guide's screenshots: the editor on a swept tone, each
# pull-down menu, the About box and a background pass, by F12 in a window
# under Xvfb. Run from docs/guide with the editor's path:
#   xvfb-run -a -s '-screen 0 1024x768x24' sh shots.sh ../../build/bin/sonivex
sonivex="$1"
sox -n -r 11025 -b 8 -e unsigned-integer -c 1 demo.voc synth 1.5 sine 150-900 vol 0.8 fade 0.05 1.5 0.3
rm -f sonivex-0*.png
SDL_VIDEODRIVER=x11 SONIVEX_AUDIO_OUT=/dev/null "$sonivex" demo.voc & pid=$!
w=$(timeout 20 xdotool search --sync --name 'Sonivex .* demo[.]voc' | head -n1)
k() { xdotool key --window "$w" "$@" 2>/dev/null; sleep 0.6; }
k F12
k f; k F12; k Escape
k n; k F12; k Escape
k c; k F12; k Escape
k b; k F12; k Escape
k o; k F12; k Escape
k a; k F12; k Escape
k o; k b; k space; sleep 0.4; k F12; sleep 1.5
k f; k x; k y
wait $pid
i=1
for name in editor menu-file menu-sound menu-scope menu-block menu-options about playing; do
    mv "$(printf 'sonivex-%04d.png' $i)" "$name.png"
    i=$((i + 1))
done
rm -f demo.voc
