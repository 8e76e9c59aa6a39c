#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Orvanta need.
# Idempotent: only missing packages are installed. Needs root (or sudo) when
# something is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-translations-l10n qt6-wayland libicu-dev libxcb1-dev
  libgtest-dev libgmock-dev libbenchmark-dev libinih-dev
  xvfb xauth xdotool x11-utils imagemagick openbox
  dbus-daemon at-spi2-core python3-gi gir1.2-atspi-2.0
  dpkg-dev file lintian man-db
  clang-format clang-tidy
  git python3
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
