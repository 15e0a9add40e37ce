#!/usr/bin/env bash
# CPU per second of sound of a fast-clock render (SONIVEX_CLOCK=fast, the
# output to a WAV file) on every output device, beside SoX converting the
# same sound to a 48 kHz 16-bit WAV file (goal: at most SoX's). The sound is
# 250 s of a sweep at 4000 Hz (a time constant the Sound Blaster plays at
# exactly that rate), 1,000,000 bytes: as long as the sample buffer allows.
# Each figure is the median of 5 runs of user + system time.
#   bench/bench_render_cpu.sh [bin-dir]      (default: build/bin)
set -euo pipefail

bin=$(realpath "${1:-$(dirname "$0")/../build/bin}")
[ -x "$bin/sonivex" ] || { echo "no $bin/sonivex: build first (./build.sh)" >&2; exit 2; }
for tool in sox /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "$tool missing: apt-get install sox time" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/sonivex_render.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
sox -n -r 4000 -b 8 -e unsigned -c 1 -t raw sweep.raw synth 250 sine 100-1900 vol 0.8

# median_cpu <command...>: prints the median CPU seconds of 5 runs
median_cpu() {
    local run
    for run in 1 2 3 4 5; do
        /usr/bin/time -f "%U %S" -o stats "$@" </dev/null >/dev/null 2>&1
        awk '{ print $1 + $2 }' stats
    done | sort -n | sed -n 3p
}

# The seconds of sound in a 48 kHz 16-bit mono WAV file.
seconds_of() { sox --i -D "$1"; }

sox_cpu=$(median_cpu sox -t raw -r 4000 -b 8 -e unsigned -c 1 sweep.raw -r 48000 -b 16 sox.wav)
sox_ms=$(awk -v c="$sox_cpu" -v s="$(seconds_of sox.wav)" 'BEGIN { printf "%.2f", 1000 * c / s }')
printf "%-22s %6.2f ms CPU per second of sound\n" "SoX" "$sox_ms"
names=("PC speaker A" "PC speaker B" "Sound Blaster direct" "LPT1 DAC" "LPT2 DAC" "Sound Blaster DMA")
for dev in 0 1 2 3 4 5; do
    cpu=$(median_cpu env SONIVEX_CLOCK=fast SONIVEX_AUDIO_OUT=dev.wav \
          "$bin/sonivex" /P sweep.raw /R4000 /D$dev)
    awk -v n="${names[$dev]}" -v c="$cpu" -v s="$(seconds_of dev.wav)" -v x="$sox_ms" 'BEGIN {
        ms = 1000 * c / s
        printf "%-22s %6.2f ms CPU per second of sound: %5.2fx SoX (goal: at most 1x)\n", n, ms, ms / x }'
done
