#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Purgewell's front door. On a fresh Debian 12 machine, as root:
#   ./build.sh run    installs what is missing, builds, and runs the main job
#   ./build.sh test   installs what is missing, builds the test build, and runs every test
#   ./build.sh package  installs what is missing and makes the Debian package in build-package/
#   ./build.sh tidy   installs what is missing, configures the test build, and runs clang-tidy
#                     over the product sources; any finding fails
#   ./build.sh fuzz [SECONDS]  builds the fuzz targets of fuzz/ with clang in build-fuzz/ and runs
#                     each for SECONDS (60 by default) over a copy of its corpus; fails when one
#                     crashed, keeping the input that did it
set -euo pipefail
cd -- "${0%/*}"

PACKAGES=(build-essential cmake g++ pkg-config ccache qt6-base-dev libpugixml-dev libvectorscan-dev libarchive-dev googletest
          libgtest-dev openssl unzip zip libarchive-tools procps python3 xvfb xauth imagemagick
          bind9-dnsutils desktop-file-utils appstream scdoc dpkg-dev file man-db bash-completion
          qt6-webengine-dev libssl-dev nlohmann-json3-dev clang-tidy time strace dbus-daemon)
# libFuzzer comes with clang.
FUZZ_PACKAGES=(clang libclang-rt-dev)

install_missing_packages() {
    local missing=()
    for package in "${PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
            || missing+=("$package")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

jobs() { nproc 2>/dev/null || echo 2; }

# Paths relative to the checkout in the compiler cache, so that a fresh clone reuses earlier work.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true

build_release() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
    cmake --build build -j "$(jobs)"
}

# The Debian package: built for /usr, with Debian's hardening flags, in a build tree of its own.
# PURGEWELL_SIGNING_KEY in the environment signs the shipped signatures with the maker's key.
build_package() {
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
          -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
          -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
          ${PURGEWELL_SIGNING_KEY:+-DPURGEWELL_SIGNING_KEY="$PURGEWELL_SIGNING_KEY"}
    cmake --build build-package -j "$(jobs)"
    (cd build-package && cpack -G DEB)
}

build_tests() {
    cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DPURGEWELL_BUILD_TESTS=ON -DPURGEWELL_WERROR=ON \
          -DPURGEWELL_SANITIZE=ON -DCMAKE_CXX_FLAGS_DEBUG="-g -O1"
    cmake --build build-test -j "$(jobs)"
}

# The product folders, as run-clang-tidy matches them against the full paths of the compile
# database: the tests, the tools, the fuzz targets and the generated sources stay out. They are
# the folders of the layer checker's table, so that a new layer is checked as soon as it is there.
tidy_sources() {
    local folders
    folders=$(python3 tools/check-include-layers --folders | paste -sd '|')
    echo "^$PWD/($folders)/"
}

run_tidy() {
    cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DPURGEWELL_BUILD_TESTS=ON -DPURGEWELL_WERROR=ON \
          -DPURGEWELL_SANITIZE=ON -DCMAKE_CXX_FLAGS_DEBUG="-g -O1"
    run-clang-tidy -quiet -p build-test -j "$(jobs)" "$(tidy_sources)"
}

build_fuzz() {
    cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
          -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DPURGEWELL_FUZZ=ON
    cmake --build build-fuzz -j "$(jobs)" --target purgewell_fuzz_targets
}

# The fuzz targets, one per fuzz/<name>_fuzz.cpp.
fuzz_targets() {
    local source
    for source in fuzz/*_fuzz.cpp; do
        source=${source#fuzz/}
        echo "${source%_fuzz.cpp}"
    done
}

# Runs one target over a copy of its corpus in build-fuzz/runs/<name>: what it finds new stays
# there, never in the repository. Its exit status goes into the folder's "status".
run_fuzzer() {
    local target=$1 seconds=$2
    local work="build-fuzz/runs/$target"
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/crashes"
    cp -R "fuzz/corpus/$target/." "$work/corpus/"
    find "$work/corpus" -type f | wc -l > "$work/seeds"
    local options=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1
                   -artifact_prefix="$work/crashes/")
    [ -f "fuzz/dictionaries/$target.dict" ] && options+=(-dict="fuzz/dictionaries/$target.dict")
    local status=0
    "build-fuzz/fuzz/fuzz_$target" "${options[@]}" "$work/corpus" > "$work/log" 2>&1 || status=$?
    echo "$status" > "$work/status"
}

# One line per target from its log: time, executions, speed, coverage, corpus, verdict.
report_fuzzer() {
    local target=$1
    local work="build-fuzz/runs/$target"
    local log="$work/log"
    local status seeds runs speed seconds last corpus crashes
    status=$(cat "$work/status")
    seeds=$(cat "$work/seeds")
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    seconds=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
    last=$(grep -E '^#[0-9]+' "$log" | grep -o 'cov: [0-9]* ft: [0-9]*' | tail -1 || true)
    corpus=$(find "$work/corpus" -type f | wc -l)
    crashes=$(find "$work/crashes" -type f ! -name 'slow-unit-*' | sort)
    printf '%-20s %5ss %10s runs %7s exec/s  %-22s corpus %s -> %s  ' "$target" "${seconds:-?}" \
           "${runs:-?}" "${speed:-?}" "${last:-cov: ? ft: ?}" "$seeds" "$corpus"
    if [ "$status" -eq 0 ] && [ -z "$crashes" ]; then
        echo "ok"
        return 0
    fi
    echo "CRASHED (exit status $status, log $work/log)"
    local crash
    for crash in $crashes; do
        echo "    input kept: $crash"
    done
    return 1
}

run_fuzz() {
    local seconds=${1:-60}
    if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
        echo "fuzz: SECONDS must be a positive whole number, not \"$seconds\"" >&2
        exit 2
    fi
    local parallel=${PURGEWELL_FUZZ_JOBS:-$(jobs)}
    local targets running=0 target
    mapfile -t targets < <(fuzz_targets)
    echo "Fuzzing ${#targets[@]} targets for ${seconds}s each, $parallel at a time"
    for target in "${targets[@]}"; do
        if [ "$running" -ge "$parallel" ]; then
            wait -n || true
            running=$((running - 1))
        fi
        echo "  started $target"
        run_fuzzer "$target" "$seconds" &
        running=$((running + 1))
    done
    wait || true
    echo
    local failed=0
    for target in "${targets[@]}"; do
        report_fuzzer "$target" || failed=1
    done
    return "$failed"
}

run_main_job() {
    local bundle=build/Purgewell.app/Contents/MacOS
    "$bundle/purgewell-cli" --version
    # The demo home is scanned in a copy, so the scan log and signatures it writes stay out of
    # the repository.
    local work
    work=$(mktemp -d)
    trap 'rm -rf "$work"' RETURN
    if [ -d examples/demo-home ]; then
        cp -a examples/demo-home "$work/home"
    else
        mkdir -p "$work/home"
    fi
    local status=0
    "$bundle/purgewell-cli" scan --home "$work/home" --offline || status=$?
    # Exit status 1 means adware was found, which is what the demo home is for.
    if [ "$status" -gt 1 ]; then
        return "$status"
    fi
}

case "${1:-}" in
    run)
        install_missing_packages
        build_release
        run_main_job
        ;;
    test)
        install_missing_packages
        build_tests
        ctest --test-dir build-test --output-on-failure -j "$(jobs)"
        ;;
    package)
        install_missing_packages
        build_package
        ;;
    tidy)
        install_missing_packages
        run_tidy
        ;;
    fuzz)
        install_missing_packages "${FUZZ_PACKAGES[@]}"
        build_fuzz
        run_fuzz "${2:-60}"
        ;;
    *)
        echo "usage: $0 run|test|package|tidy|fuzz [SECONDS]" >&2
        exit 2
        ;;
esac
