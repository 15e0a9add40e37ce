#!/usr/bin/env bash
# CPU of a real-time play-only run at base rate 24000 (goal: under 5 % of a
# core): sonivex plays 5 seconds of sound on the LPT1 DAC in real time.
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
head -c 110000 /dev/urandom > "$dir/noise.raw"     # 5 s at 22000 Hz
cd "$dir"
start=$(date +%s.%N)
/usr/bin/time -f "%U %S" -o times "$bin/sonivex" /P noise.raw /R22000 /B24000 /D3 \
    </dev/null >/dev/null 2>&1
end=$(date +%s.%N)
read -r user sys < times
awk -v u="$user" -v s="$sys" -v a="$start" -v b="$end" 'BEGIN {
    wall = b - a
    printf "play-only at base rate 24000: %.1f s wall, %.2f s CPU: %.2f %% of a core (goal < 5 %%)\n",
           wall, u + s, 100 * (u + s) / wall }'
