#!/usr/bin/env bash
# Installs the Debian packages that building and running the widget needs; with --tests, also
# those of the tests, benchmarks and fuzzers (tools/test.sh asks for them).
# Idempotent and quiet when everything is already there.
#
# usage: tools/install-dependencies.sh [--tests]
set -euo pipefail

with_tests=false
for argument in "$@"; do
  case "$argument" in
    --tests) with_tests=true ;;
    *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
  esac
done

# The build, and what the widget, the demo host and tools/run-demo.sh run with.
packages=(
  build-essential cmake ninja-build pkg-config
  libsqlite3-dev libglib2.0-dev libsystemd-dev libplist-dev
  libjpeg62-turbo-dev libturbojpeg0-dev libspng-dev libwebp-dev libgif-dev libxxhash-dev libisal-dev libjpeg-turbo-progs
  libcairo2-dev libpango1.0-dev libfontconfig-dev zlib1g-dev
  libgtk-3-dev libgtk-layer-shell-dev libatk1.0-dev
  fonts-inter fonts-material-design-icons-iconfont fonts-comfortaa
  # Titles come in every script: colour emoji, Chinese, Japanese and Korean, Arabic (DejaVu has it).
  fonts-noto-color-emoji fonts-noto-cjk fonts-dejavu-core
  dbus xdg-utils
)

# Only the tests, benchmarks and fuzzers.
test_packages=(
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libsimdjson-dev time strace
  locales dbus-x11 xvfb xdotool x11-utils xcompmgr imagemagick at-spi2-core python3-pyatspi sqlite3
  sway grim
  desktop-file-utils python3 python3-jsonschema
  conky-std
  libcurl4-openssl-dev desktop-file-utils
  mpv mpv-mpris playerctl ffmpeg python3-gi python3-dbus gir1.2-glib-2.0
)

if $with_tests; then
  packages+=("${test_packages[@]}")
fi

sudo_prefix=()
[ "$(id -u)" -eq 0 ] || sudo_prefix=(sudo)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_prefix[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_prefix[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# A locale with a decimal comma, so that the tests can show that parsing ignores the locale.
if $with_tests && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  "${sudo_prefix[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1 || echo "note: could not generate the de_DE.UTF-8 locale; one test will be skipped"
fi
