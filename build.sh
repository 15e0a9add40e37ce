#!/usr/bin/env bash
# Installs what is missing, builds, then starts the editor or runs the tests.
#   ./build.sh [run] [sonivex arguments...]   build and start the editor
#   ./build.sh test                           build and run every test
#   ./build.sh asan|tsan                      the tests under the sanitizers
#   ./build.sh bench                          build and run the benchmarks
set -euo pipefail
cd "$(dirname "$0")"

packages=(build-essential cmake pkg-config libsdl2-dev libgtest-dev libgmock-dev
          libbenchmark-dev xvfb xauth xdotool sox)
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" </dev/null
fi

mode="${1:-run}"
[ $# -gt 0 ] && shift
jobs=$(nproc)

build() {  # build <dir> [cmake options...]
    local dir=$1; shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

case "$mode" in
    run)
        build build
        exec build/bin/sonivex "$@"
        ;;
    test)
        build build
        cd build && ctest --output-on-failure -j "$jobs"
        ;;
    asan)
        build build-asan -DSONIVEX_ASAN=ON
        cd build-asan && ctest --output-on-failure -j "$jobs"
        ;;
    tsan)
        build build-tsan -DSONIVEX_TSAN=ON
        cd build-tsan && ctest --output-on-failure -j "$jobs"
        ;;
    bench)
        build build
        cmake --build build -j "$jobs" --target $(cd bench && ls *.cpp | sed 's/^\(bench_\)\{0,1\}/bench_/; s/\.cpp$//')
        for b in build/bench/bench_*; do echo "== $b"; "$b"; done
        for s in bench/*.sh; do echo "== $s"; bash "$s" build/bin; done
        ;;
    *)
        echo "usage: $0 [run [args...] | test | asan | tsan | bench]" >&2
        exit 2
        ;;
esac
