#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Purgewell's front door. On a fresh Debian 12 machine, as root:
#   ./build.sh run    installs what is missing, builds, and runs the main job
#   ./build.sh test   installs what is missing, builds the test build, and runs every test
#   ./build.sh package  installs what is missing and makes the Debian package in build-package/
#   ./build.sh tidy   installs what is missing, configures the test build, and runs clang-tidy
#                     over the product sources; any finding fails
set -euo pipefail
cd -- "${0%/*}"

PACKAGES=(build-essential cmake g++ pkg-config ccache qt6-base-dev libpugixml-dev libvectorscan-dev libarchive-dev googletest
          libgtest-dev openssl unzip zip libarchive-tools procps python3 xvfb xauth imagemagick
          bind9-dnsutils desktop-file-utils appstream scdoc dpkg-dev file man-db bash-completion
          qt6-webengine-dev libssl-dev nlohmann-json3-dev clang-tidy time strace)

install_missing_packages() {
    local missing=()
    for package in "${PACKAGES[@]}"; do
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
# database: the tests, the tools and the generated sources stay out.
tidy_sources() {
    echo "^$PWD/(platform|logging|config|network|scripts|signatures|extensions|removal|scanner|report|update|ui|app|cli)/"
}

run_tidy() {
    cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DPURGEWELL_BUILD_TESTS=ON -DPURGEWELL_WERROR=ON \
          -DPURGEWELL_SANITIZE=ON -DCMAKE_CXX_FLAGS_DEBUG="-g -O1"
    run-clang-tidy -quiet -p build-test -j "$(jobs)" "$(tidy_sources)"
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
    *)
        echo "usage: $0 run|test|package|tidy" >&2
        exit 2
        ;;
esac
