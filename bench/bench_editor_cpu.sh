#!/usr/bin/env bash
# CPU of the editor in its window (under Xvfb), measured from /proc over a
# few seconds each: waiting with a sound loaded (goal: under 1 % of a core),
# then a background pass at base rate 24000 with the oscilloscope and the
# play bar (goal: under 5 %). Needs xvfb-run and xdotool. The figure counts
# the whole process, so it includes the window showing each changed frame
# (60 a second while the trace runs). Painting only the changed bytes into
# the window surface and sending only the tiles round them took the
# background pass from 13-17 % (the whole frame uploaded and drawn through
# a software GL each time) to 3.0-3.3 % (on a 1600x1000 screen, where the
# window is twice the EGA's size: from 31-32 % to 3.8-4.3 %); the window's
# own share is now about 0.4 %, the rest is the machine and the editor.
# Idle stays at 0.5-0.75 %.
#   bench/bench_editor_cpu.sh [build/bin]
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
head -c 220000 /dev/urandom > "$dir/noise.raw"     # 10 s at 22000 Hz
cat > "$dir/run.sh" <<'SCRIPT'
"$1/sonivex" noise.raw /R22000 /B24000 >/dev/null 2>&1 & pid=$!
w=$(timeout 20 xdotool search --sync --name 'Sonivex .* noise[.]raw' | head -n1)
k() { xdotool key --window "$w" "$@" 2>/dev/null; sleep 0.3; }
ticks() { awk '{ print $14 + $15 }' /proc/$pid/stat; }
measure() {   # label seconds
    local a b t0 t1
    a=$(ticks); t0=$(date +%s.%N); sleep "$2"; b=$(ticks); t1=$(date +%s.%N)
    awk -v l="$1" -v a="$a" -v b="$b" -v t0="$t0" -v t1="$t1" -v hz="$(getconf CLK_TCK)" \
        'BEGIN { printf "%s: %.2f %% of a core\n", l, 100 * (b - a) / hz / (t1 - t0) }'
}
sleep 1
measure "idle editor, sound loaded (goal < 1 %)" 4
k o; k b; k space
measure "background pass at base rate 24000, scope and play bar (goal < 5 %)" 4
k space; k f; k x; k y
wait $pid
SCRIPT
cd "$dir"
SDL_VIDEODRIVER=x11 \
    xvfb-run -a -s '-screen 0 1024x768x24' bash run.sh "$bin"
