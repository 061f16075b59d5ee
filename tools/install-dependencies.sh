#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the desktop host need.
# Idempotent and quiet when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  libsqlite3-dev sqlite3 libglib2.0-dev libsystemd-dev libplist-dev
  libjpeg62-turbo-dev libturbojpeg0-dev libspng-dev libwebp-dev libgif-dev
  libcairo2-dev libpango1.0-dev libfontconfig-dev zlib1g-dev
  libgtk-3-dev libgtk-layer-shell-dev libatk1.0-dev
  fonts-inter fonts-material-design-icons-iconfont fonts-comfortaa
  locales dbus dbus-x11 xvfb xdotool x11-utils imagemagick at-spi2-core xdg-utils
  conky-std
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_prefix=()
  [ "$(id -u)" -eq 0 ] || sudo_prefix=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo_prefix[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_prefix[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# A locale with a decimal comma, so that the tests can show that parsing ignores the locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  sudo_prefix=()
  [ "$(id -u)" -eq 0 ] || sudo_prefix=(sudo)
  "${sudo_prefix[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1 || echo "note: could not generate the de_DE.UTF-8 locale; one test will be skipped"
fi
