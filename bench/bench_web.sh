#!/usr/bin/env bash
# The web version in headless Chromium: the time from navigation to the
# editor's first screen (the last canvas update before the page says it is
# ready) and to sonivex.ready (150 ms of an unchanged screen later), cold (a
# fresh profile, the WebAssembly compiled for the first time) and the
# median of 7 reloads; and the CPU the idle editor takes over 10 s, before
# the first key (audio suspended, time from the page's clock) and after it
# (Web Audio running), beside the native editor's idle figure (no display,
# no sound card: the wall clock).
# On the 2-core build machine: first screen 350 ms cold, 70 ms reloaded;
# idle renderer 5.5-6 % of a core (7.5 % for all of Chromium), native 2 %.
#   bench/bench_web.sh [build/bin] [build-web]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/bin}" && pwd)
web=${2:-$here/../build-web}
[ -f "$web/index.html" ] || { echo "no $web/index.html: ./build.sh web builds it" >&2; exit 2; }
command -v chromium >/dev/null || { echo "chromium missing: apt-get install chromium" >&2; exit 2; }
exec python3 "$here/bench_web.py" "$bin" "$(cd "$web" && pwd)"
