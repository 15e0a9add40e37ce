#!/usr/bin/env bash
# The editor's window shut down many times under Xvfb: each run opens the
# window, takes File, Exit, Yes as X key events and must end with exit code
# 0 and nothing on standard error (an X error at shutdown ends the program
# with code 1 and a message). A loaded Xvfb now and then refuses a
# connection: a run whose window could not open reaches no shutdown and is
# counted apart and run again, and a refused key is typed again.
#   tests/window_shutdown_xvfb.sh <bin dir> [runs]
set -u
bin=${1:?usage: $0 <bin dir> [runs]}
runs=${2:-100}
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || {
    echo "Xvfb and xdotool are needed; skipped"
    exit 77
}
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
export SDL_VIDEODRIVER=x11 SONIVEX_CLOCK=fast

failures=0
not_opened=0
run=0
while [ "$run" -lt "$runs" ]; do
    (cd "$work" && exec timeout -s KILL 20 "$bin/sonivex" </dev/null >"$work/out" 2>"$work/err") &
    program=$!
    # The keys go once the window is mapped (a window found before that
    # would let the first keys reach the root window) and its menu bar drawn.
    for _ in $(seq 50); do
        xdotool search --onlyvisible --name Sonivex >/dev/null 2>&1 && break
        sleep 0.1
    done
    sleep 0.3
    for key in f x y; do
        # xdotool's own connection may be refused too: then it tries again.
        for _ in $(seq 20); do xdotool key "$key" 2>/dev/null && break; sleep 0.05; done
        sleep 0.1
    done
    wait "$program"
    code=$?
    if [ "$code" -eq 1 ] && grep -q '^Graphics: ' "$work/out"; then
        not_opened=$((not_opened + 1))
        [ "$not_opened" -le "$runs" ] && continue
    fi
    run=$((run + 1))
    if [ "$code" -ne 0 ] || [ -s "$work/err" ]; then
        failures=$((failures + 1))
        echo "run $run: exit code $code: $(head -c 200 "$work/out") $(head -c 200 "$work/err")"
    fi
done
echo "$failures of $runs shutdowns failed ($not_opened starts found no display and were run again)"
[ "$failures" -eq 0 ]
