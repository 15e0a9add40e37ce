#!/usr/bin/env bash
# Throughput and peak memory of ulaw2snd and unkombu beside cp of the same
# bytes, on 256 MB inputs made in a temporary directory (goal: within 2x of
# cp). A 16 MB round first shows that peak memory does not grow with the input.
# unkombu runs on two mode 7 inputs: a tone that stays inside 0..255 (as
# sounds do) and random codes, which keep hitting the limits (the worst case);
# it is compared with cp of what it writes (8/7 of its input), the copy of its
# input shown beside. unkombu's wall time includes writing its output to the
# disk before it finishes (as every tool's output goes), which cp leaves to
# the system. Wall times suffer when other work shares the cores; CPU time
# (user + system; user alone for unkombu, its decoding) is given beside them.
#   bench/bench_tools_throughput.sh [bin-dir]      (default: build/bin)
# Needs a release build (./build.sh builds build/ as RelWithDebInfo) and GNU
# time (/usr/bin/time, Debian package "time") for the peak memory.
set -euo pipefail

bin=$(realpath "${1:-$(dirname "$0")/../build/bin}")
for tool in ulaw2snd unkombu; do
    [ -x "$bin/$tool" ] || { echo "no $bin/$tool: build first (./build.sh)" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time missing: apt-get install time" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/sonivex_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

le32() {  # a number as 4 little-endian bytes
    local n=$1
    printf "\\x$(printf %02x $((n & 255)))\\x$(printf %02x $((n >> 8 & 255)))"
    printf "\\x$(printf %02x $((n >> 16 & 255)))\\x$(printf %02x $((n >> 24 & 255)))"
}

kombu_mode7() {  # kombu_mode7 <code bytes file> <code bytes>
    printf 'KOMBU  \x1a\0\0\0\0'
    le32 $(($2 * 8 / 7))  # as many samples as the code bytes hold
    printf '\x07\0OUT.RAW\0\0\0\0\0\0\0\x80'
    cat "$1"
}

make_inputs() {  # make_inputs <bytes>
    local bytes=$1
    head -c "$bytes" /dev/urandom > ulaw.ul
    # Eight codes of +10, -10 fill seven bytes.
    printf '\x0a\xbb\xc2\xae\xb0\x2b\xec' > tone.codes
    while [ "$(stat -c %s tone.codes)" -lt "$bytes" ]; do
        cat tone.codes tone.codes > twice.codes
        mv twice.codes tone.codes
    done
    truncate -s "$bytes" tone.codes
    kombu_mode7 tone.codes "$bytes" > tone.sip
    kombu_mode7 ulaw.ul "$bytes" > noise.sip
    rm tone.codes
    cat ulaw.ul tone.sip noise.sip > /dev/null  # in the page cache for every contender
}

# measure <label> <output> <megabytes> <command...>: the best of 3 runs
measure() {
    local label=$1 output=$2 mb=$3; shift 3
    local best="" best_cpu="" best_user="" rss="" run wall user sys kb
    for run in 1 2 3; do
        rm -f "$output"
        /usr/bin/time -f "%e %U %S %M" -o stats "$@" > /dev/null
        read -r wall user sys kb < stats
        [ -s "$output" ] || { echo "$label wrote no $output" >&2; exit 1; }
        if [ -z "$best" ] || awk "BEGIN { exit !($wall < $best) }"; then best=$wall; fi
        local cpu
        cpu=$(awk "BEGIN { print $user + $sys }")
        if [ -z "$best_cpu" ] || awk "BEGIN { exit !($cpu < $best_cpu) }"; then best_cpu=$cpu; fi
        if [ -z "$best_user" ] || awk "BEGIN { exit !($user < $best_user) }"; then best_user=$user; fi
        rss=$kb
    done
    rm -f "$output"
    awk -v l="$label" -v w="$best" -v c="$best_cpu" -v mb="$mb" -v kb="$rss" 'BEGIN {
        printf "%-26s wall %6.2f s %7.1f MB/s   cpu %6.2f s   peak RSS %6d KB\n", l, w, mb / (w + 0.005), c, kb }'
    [ -n "$show_user" ] && awk -v u="$best_user" 'BEGIN { printf "%-26s %28s user %6.2f s (decoding)\n", "", "", u }'
    last_wall=$best
    last_cpu=$best_cpu
}

show_user=""  # set while measuring unkombu
ratio() {  # ratio <label> <wall> <cpu> <cp wall> <cp cpu>
    awk -v l="$1" -v w="$2" -v c="$3" -v cw="$4" -v cc="$5" 'BEGIN {
        printf "  %-24s %5.2fx cp wall   %5.2fx cp cpu   (goal: at most 2x)\n", l, w / (cw + 0.005), c / (cc + 0.005) }'
}

for mb in 16 256; do
    echo "== inputs of $mb MB"
    make_inputs $((mb * 1048576))
    measure "cp (u-law input)" copy.ul "$mb" cp ulaw.ul copy.ul
    cp_wall=$last_wall cp_cpu=$last_cpu
    measure "ulaw2snd" out.snd "$mb" "$bin/ulaw2snd" ulaw.ul out
    ulaw_wall=$last_wall ulaw_cpu=$last_cpu
    measure "cp (packed input)" copy.sip "$mb" cp tone.sip copy.sip
    "$bin/unkombu" tone.sip unpacked.raw > /dev/null
    measure "cp (unpacked output)" copy.raw "$mb" cp unpacked.raw copy.raw
    cpo_wall=$last_wall cpo_cpu=$last_cpu
    rm unpacked.raw
    show_user=1
    measure "unkombu (mode 7, tone)" OUT.RAW "$mb" "$bin/unkombu" tone.sip
    tone_wall=$last_wall tone_cpu=$last_cpu
    measure "unkombu (mode 7, random)" OUT.RAW "$mb" "$bin/unkombu" noise.sip
    noise_wall=$last_wall noise_cpu=$last_cpu
    show_user=
    if [ "$mb" -eq 256 ]; then  # the small round is for memory only: its times are too short to compare
        ratio "ulaw2snd" "$ulaw_wall" "$ulaw_cpu" "$cp_wall" "$cp_cpu"
        ratio "unkombu (tone)" "$tone_wall" "$tone_cpu" "$cpo_wall" "$cpo_cpu"
        ratio "unkombu (random)" "$noise_wall" "$noise_cpu" "$cpo_wall" "$cpo_cpu"
    fi
    rm -f ulaw.ul tone.sip noise.sip
done
