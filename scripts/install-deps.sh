#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the benchmarks need.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config clang-format dpkg-dev file desktop-file-utils appstream
  qt6-base-dev qt6-base-private-dev qt6-translations-l10n libgl-dev fonts-dejavu-core fonts-symbola
  fonts-droid-fallback
  libxlsxwriter-dev libzip-dev zlib1g-dev libpugixml-dev libicu-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-openpyxl python3-xlsxwriter gnumeric time poppler-utils
  libreoffice-calc-nogui python3-uno locales
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The spreadsheet tests compute the workbook in Gnumeric under French settings too.
if ! locale -a | grep -qx 'fr_FR.utf8'; then
  $SUDO localedef -i fr_FR -f UTF-8 fr_FR.UTF-8
fi
