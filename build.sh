#!/usr/bin/env bash
# Installs what is missing, builds, then starts the editor or runs the tests.
#   ./build.sh [run] [sonivex arguments...]   build and start the editor
#   ./build.sh test                           build (the web version too) and run every test
#   ./build.sh asan|tsan                      the tests under the sanitizers
#   ./build.sh bench                          build and run the benchmarks
#   ./build.sh package                        build the Debian package (build/sonivex_*.deb)
#   ./build.sh fuzz [seconds]                 each fuzz target for a while (default 60 s)
#   ./build.sh web                            the editor for the browser (build-web/index.html;
#                                             serve it: python3 -m http.server -d build-web)
# SONIVEX_WERROR=ON makes warnings errors; SONIVEX_TEST_FILTER (a CTest -R
# pattern) and SONIVEX_TARGETS (build targets) narrow a test run.
set -euo pipefail
cd "$(dirname "$0")"

usage() {
    echo "usage: $0 [run [args...] | test | asan | tsan | bench | package | fuzz [seconds] | web]" >&2
    exit 2
}
# Words are checked before anything is installed or built.
mode="${1:-run}"
[ $# -gt 0 ] && shift
case "$mode" in
    run) ;;
    test|asan|tsan|bench|package|web) [ $# -eq 0 ] || usage ;;
    fuzz) [ $# -eq 0 ] || { [ $# -eq 1 ] && [[ "$1" =~ ^[0-9]+$ ]]; } || usage ;;
    *) usage ;;
esac

# time: the benchmarks' peak-memory figures (not in a minimal system);
# desktop-file-utils, shared-mime-info and x11-utils: the desktop files'
# and the window title's tests.
packages=(build-essential cmake pkg-config libsdl2-dev libsndfile1-dev libx11-dev libgtest-dev libgmock-dev
          libbenchmark-dev xvfb xauth xdotool sox time desktop-file-utils shared-mime-info x11-utils libglib2.0-bin)
# libFuzzer comes with clang.
[ "$mode" = fuzz ] && packages+=(clang libclang-rt-dev)
# The browser build needs only Debian's emscripten (no SDL, no ports: its
# cache is frozen); chromium runs the page's tests.
[ "$mode" = web ] && packages=(cmake emscripten chromium)
# The tests and the benchmarks build the web version too and load it in
# chromium, driven from Python.
case "$mode" in test|bench) packages+=(emscripten chromium python3) ;; esac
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

jobs=$(nproc)

build() {  # build <dir> [cmake options...]
    local dir=$1; shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONIVEX_WERROR="${SONIVEX_WERROR:-OFF}" "$@" >/dev/null
    local targets=()
    [ -n "${SONIVEX_TARGETS:-}" ] && targets=(--target ${SONIVEX_TARGETS})
    cmake --build "$dir" -j "$jobs" "${targets[@]}"
}

run_tests() {  # run_tests <dir> [ctest options...]
    local dir=$1; shift
    cd "$dir" && ctest --output-on-failure -j "$jobs" ${SONIVEX_TEST_FILTER:+-R "$SONIVEX_TEST_FILTER"} "$@"
}

build_web() {
    # Debian's emscripten finds its Node.js modules only there when the
    # node on the path is not Debian's own.
    export NODE_PATH=/usr/share/nodejs
    emcmake cmake -S . -B build-web/.cmake -DCMAKE_BUILD_TYPE=Release -DSONIVEX_WEB_OUT="$PWD/build-web" \
        -DSONIVEX_WERROR="${SONIVEX_WERROR:-OFF}" >/dev/null
    cmake --build build-web/.cmake -j "$jobs" --target sonivex
}

# True when the run's tests include the browser ones (CTest label web),
# which load build-web.
web_tests_selected() {  # web_tests_selected <dir>
    (cd "$1" && ctest -N -L web ${SONIVEX_TEST_FILTER:+-R "$SONIVEX_TEST_FILTER"}) | grep -q 'Total Tests: [1-9]'
}

case "$mode" in
    run)
        build build
        exec build/bin/sonivex "$@"
        ;;
    test)
        build build
        if web_tests_selected build; then build_web; fi
        run_tests build
        ;;
    asan)
        build build-asan -DSONIVEX_ASAN=ON
        run_tests build-asan -LE web  # the page is no sanitized code: ./build.sh test runs it
        ;;
    tsan)
        build build-tsan -DSONIVEX_TSAN=ON
        run_tests build-tsan -LE web
        ;;
    fuzz)
        seconds="${1:-60}"
        build build-fuzz -DSONIVEX_FUZZ=ON -DBUILD_TESTING=OFF \
            -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
        for t in sound_load sound_mix kombu ulaw config_search; do
            echo "== fuzz_$t for ${seconds} s"
            corpus="build-fuzz/corpus/$t"
            mkdir -p "$corpus"
            # New finds go to the build's corpus; the seeds under tests/ stay as they are.
            build-fuzz/fuzz/fuzz_$t -max_total_time="$seconds" -rss_limit_mb=1024 \
                -artifact_prefix="build-fuzz/fuzz_$t-" "$corpus" "tests/fuzz_seeds/$t"
        done
        ;;
    bench)
        build build
        build_web
        cmake --build build -j "$jobs" --target $(cd bench && ls *.cpp | sed 's/^\(bench_\)\{0,1\}/bench_/; s/\.cpp$//')
        for b in build/bench/bench_*; do echo "== $b"; "$b"; done
        for s in bench/*.sh; do echo "== $s"; bash "$s" build/bin; done
        ;;
    package)
        build build
        (cd build && cpack)
        ;;
    web)
        build_web
        echo "build-web/index.html is ready: python3 -m http.server -d build-web"
        ;;
esac
