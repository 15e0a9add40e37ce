#!/usr/bin/env bash
# Peak memory of a run on a 50 MB sound (goal: within the buffer plus
# 20 MB): sonivex /P loads it with /M65536 and plays it on the LPT1 DAC and
# through the DMA driver until a Ctrl-C two seconds in.
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
head -c $((50 * 1024 * 1024)) /dev/urandom > "$dir/long.raw"
cd "$dir"
status=0
for device in /D3 /D5; do
    SONIVEX_CLOCK=fast /usr/bin/time -f "%M" -o peak \
        timeout -s INT 2 "$bin/sonivex" /P long.raw /M65536 "$device" </dev/null >/dev/null 2>&1 || true
    awk -v kb="$(tail -n 1 peak)" -v d="$device" 'BEGIN {
        limit = 65536 + 20 * 1024
        printf "50 MB sound, %s: peak %.1f MB; buffer 64 MB + 20 MB = %.0f MB (%s)\n",
               d, kb / 1024, limit / 1024, kb <= limit ? "ok" : "OVER"
        exit kb <= limit ? 0 : 1 }' || status=1
done
exit $status
