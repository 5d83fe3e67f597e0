# Shared by scripts/run and scripts/test: the Debian packages the program and its tests need.
BUILD_PACKAGES=(g++ cmake ninja-build pkg-config ccache mold
  libwxgtk3.2-dev libgtk-3-dev libx11-dev libmpv-dev libtag1-dev libcurl4-openssl-dev
  libpsl-dev publicsuffix libxml2-dev nlohmann-json3-dev libssl-dev zlib1g-dev
  libcpp-httplib-dev libgtest-dev libgmock-dev libbenchmark-dev
  dpkg-dev file)  # the last two make the Debian package
TEST_PACKAGES=(xvfb xauth x11-utils xdotool dbus dbus-x11 at-spi2-core python3 python3-pyatspi
  sox libsox-fmt-mp3 ffmpeg)

# Installs whichever of the named packages are missing; does nothing when all are there.
install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

jobs_count() { nproc 2>/dev/null || echo 2; }
