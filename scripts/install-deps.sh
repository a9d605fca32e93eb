#!/usr/bin/env bash
# Installs the Debian packages that building and testing Jahresbote need, when any is missing.
# Uses sudo when not run as root.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config git clang-format
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
  libsdl2-dev libcups2-dev libfontconfig-dev
  # A monospace face that fontconfig gives no spacing: the About dialog must cope with it.
  fonts-noto-mono
  # Qt's own texts in German: the file dialog of the import and the export, the standard buttons.
  qt6-translations-l10n
  libgtest-dev libgmock-dev libbenchmark-dev
  # clang with its libFuzzer and sanitizer runtimes for the fuzz build.
  clang libclang-rt-14-dev
  # A private CUPS scheduler and lpstat for the printer's end-to-end test.
  cups-daemon cups-client
  # A private X server for the start-up test on X11, where Qt loads more of its integrations.
  xvfb
  # A private session bus for the tests of the desktop notifications.
  dbus-daemon
  # desktop-file-validate, which checks the desktop entry and the entry for starting at login.
  desktop-file-utils
  # libfaketime, which starts the program's clock on a fixed date where a test starts it.
  faketime
  # libical, which writes and reads the calendar export and import; python3-icalendar with
  # python3-dateutil reads the export back as a second, independent parser.
  libical-dev python3-icalendar python3-dateutil
  # groff and man, with which the install test renders the terminal commands' man pages and
  # fails on any warning.
  groff-base man-db
  # QtKeychain, which keeps the password of a followed address book in the Secret Service.
  qtkeychain-qt6-dev
  # libsecret, which QtKeychain loads at run time to reach the Secret Service; its package does
  # not depend on it, and without it every password is kept in this run's memory only.
  libsecret-1-0
  # A real CardDAV server (Radicale, run as python3 -m radicale), a real Secret Service
  # (gnome-keyring in a private D-Bus session) and openssl for the certificates of the HTTPS tests.
  python3-radicale gnome-keyring openssl
  # Qt TextToSpeech with its speech-dispatcher engine and espeak-ng's voices, which speak the
  # announcement; Qt 6.4's TextToSpeech headers need QtQmlIntegration from qt6-declarative-dev.
  qt6-speech-dev qt6-speech-speechd-plugin speech-dispatcher speech-dispatcher-espeak-ng
  qt6-declarative-dev
  # at-spi2-core's bus and pyatspi, with which a test reads the program as a screen reader does.
  at-spi2-core python3-pyatspi
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} > 0)); then
  echo "Installing: ${missing[*]}"
  sudo=()
  if ((EUID != 0)); then
    if ! command -v sudo >/dev/null; then
      echo "Missing packages: ${missing[*]}. Install them as root (apt-get install ...)." >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi
