#!/usr/bin/env bash
# Start-up time: from launch to a mapped window, sonivex beside a bare SDL
# program that opens a window and tries the default audio device (goal:
# sonivex's median within 1.5x the bare program's), each run 9 times under
# Xvfb, once as the machine is (without a sound card the audio open fails)
# and once with SDL's dummy audio driver standing for a sound card.
#   bench/bench_startup.sh [bin-dir]      (default: build/bin)
# Needs Xvfb, a C compiler and the SDL2 and X11 development files.
set -euo pipefail

bin=$(realpath "${1:-$(dirname "$0")/../build/bin}")
src=$(realpath "$(dirname "$0")/startup")
[ -x "$bin/sonivex" ] || { echo "no $bin/sonivex: build first (./build.sh)" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "Xvfb missing: apt-get install xvfb" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/sonivex_startup.XXXXXX")
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

cc -O2 -o "$work/map_timer" "$src/map_timer.c" -lX11
cc -O2 -o "$work/bare_sdl" "$src/bare_sdl.c" $(pkg-config --cflags --libs sdl2)

# A display of its own, whatever else runs: Xvfb picks a free number.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 2; }
display=":$(cat "$work/display")"
export DISPLAY=$display
unset SDL_VIDEODRIVER

# median <label> <command...>: the median of 9 launches, in ms
median() {
    local label=$1; shift
    local times=() run
    for run in $(seq 9); do
        # A launch whose X connection a loaded Xvfb refused maps no window:
        # it is not a start-up time, so that launch is made again.
        local t="" attempt
        for attempt in 1 2 3 4 5; do
            t=$("$work/map_timer" "$@") && break
        done
        [ -n "$t" ] || { echo "$label never mapped a window" >&2; exit 1; }
        times+=("$t")
    done
    last_median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 5p)
    printf "  %-12s median %6.1f ms   (%s)\n" "$label" "$last_median" "$(printf '%s\n' "${times[@]}" | sort -n | tr '\n' ' ')"
}

cd "$work"
for audio in default dummy; do
    if [ "$audio" = default ]; then
        unset SDL_AUDIODRIVER
        echo "== audio as the machine has it (no sound card here: the open fails)"
    else
        export SDL_AUDIODRIVER=dummy
        echo "== SDL_AUDIODRIVER=dummy (an audio device that opens)"
    fi
    median "bare SDL" "$work/bare_sdl"
    bare=$last_median
    median "sonivex" "$bin/sonivex"
    awk -v s="$last_median" -v b="$bare" 'BEGIN {
        printf "  sonivex / bare: %.2fx (goal: at most 1.5x)\n", s / b }'
done
