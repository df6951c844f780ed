# Shared by run.sh and test.sh: install what is missing, then configure and build.
# Sourced, not run.

MORVANE_SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
MORVANE_BUILD=${MORVANE_BUILD:-$MORVANE_SRC/build}

# Qt Charts' CMake package needs Qt OpenGL's, which Debian ships apart.
MORVANE_PACKAGES=(
    cmake g++ make
    qt6-base-dev qt6-image-formats-plugins qt6-svg-dev qt6-charts-dev libqt6opengl6-dev libopencv-dev
    libexiv2-dev zlib1g-dev
    libgtest-dev libbenchmark-dev r-base-core
    adwaita-icon-theme
    default-jre-headless default-jdk-headless libapache-jena-java
)

# Installs the Debian packages that are not there yet; silent when nothing is missing.
install_missing_packages() {
    local missing=()
    local pkg
    for pkg in "${MORVANE_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
}

build_morvane() {
    if [ ! -f "$MORVANE_BUILD/CMakeCache.txt" ]; then
        cmake -S "$MORVANE_SRC" -B "$MORVANE_BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
    fi
    cmake --build "$MORVANE_BUILD" --parallel "$(nproc)" -- --no-print-directory
}
