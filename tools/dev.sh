#!/usr/bin/env bash
# Set-up, build and run, test or package Quorvel on Debian 12: installs the packages that are missing, builds, then
#   run      starts the reader from the build tree
#   test     runs the whole test suite (the packages and their checks included), then its test programs again
#            under the sanitizers, then the fuzzers briefly
#   package  makes the Debian package build/quorvel_VERSION_ARCH.deb, to install with apt
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${QUORVEL_BUILD_DIR:-$here/build}"
action="${1:-}"

build_packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-webengine-dev libopencc-dev fonts-noto-cjk)
test_packages=(xvfb xauth python3 cpp binutils-mingw-w64-x86-64 desktop-file-utils appstream clang libclang-rt-14-dev
    dpkg-dev lintian file dbus-daemon at-spi2-core python3-gi gir1.2-atspi-2.0 x11-utils)
# dpkg-shlibdeps (dpkg-dev) finds the package's dependencies; file tells CPack which files are programs. The
# screen-reader checks run a private session bus (dbus-daemon) with the accessibility bus (at-spi2-core) and read
# it through Python's AT-SPI bindings (python3-gi, gir1.2-atspi-2.0).
package_packages=(dpkg-dev file)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
    fi
}

configure_and_build() {
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$build"
}

case "$action" in
run)
    install_missing "${build_packages[@]}"
    configure_and_build
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "Built $build/bin/Quorvel; start it from a desktop session (no display here)." >&2
        exit 1
    fi
    exec "$build/bin/Quorvel"
    ;;
test)
    install_missing "${build_packages[@]}" "${test_packages[@]}"
    configure_and_build
    (cd "$build" && ctest --output-on-failure)
    # The same test programs again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
    cmake -S "$here" -B "$build-sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON
    cmake --build "$build-sanitize"
    (cd "$build-sanitize" && ctest --output-on-failure -R '^tst_')
    # A short fuzzing run of the library's text rules on every change.
    QUORVEL_FUZZ_BUILD_DIR="$build-fuzz" bash "$here/tools/fuzz.sh" "${QUORVEL_FUZZ_SECONDS:-30}"
    ;;
package)
    install_missing "${build_packages[@]}" "${package_packages[@]}"
    configure_and_build
    (cd "$build" && cpack -G DEB)
    ;;
*)
    echo "usage: $0 run|test|package" >&2
    exit 2
    ;;
esac
