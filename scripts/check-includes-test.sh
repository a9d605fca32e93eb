#!/usr/bin/env bash
# Self-test of check-includes.sh: a small tree that keeps every rule passes; each wrong include
# planted in a copy of it fails with one message that names the file, the line and the include;
# includes the rules allow, planted likewise, still pass; and a wrong include planted in a copy of
# this checkout's sources fails too.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
check=$here/check-includes.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# put TREE FILE LINE...: writes FILE below TREE, one LINE a line.
put() {
  local file=$1/$2
  shift 2
  mkdir -p "$(dirname "$file")"
  printf '%s\n' "$@" >"$file"
}

clean=$work/clean
put "$clean" base/Platform.h '#pragma once' '#include <cstdint>' '#include <string_view>'
put "$clean" base/Paths.cpp '#include "base/Paths.h"' '#include "Platform.h"' '#include <unistd.h>'
put "$clean" base/Paths.h '#pragma once' '#include <string>'
put "$clean" calendar/DateStamp.h '#pragma once' '#include "base/Platform.h"'
put "$clean" calendar/DateStamp.cpp '#include "calendar/DateStamp.h"' '#include "base/Paths.h"'
put "$clean" announce/Announcer.cpp '#include "calendar/DateStamp.h"' '#  include "base/Paths.h"'
put "$clean" sound/MelodyPlayer.cpp '#include "sound/SoundDevice.h"' '#include "base/Platform.h"'
put "$clean" sound/SoundDevice.h '#pragma once'
put "$clean" sound/sdl/SdlSoundDevice.cpp '#include "sound/SoundDevice.h"' '#include <SDL.h>' \
  '#include <SDL2/SDL_audio.h>'
put "$clean" widgets/DateEdit.h '#pragma once' '#include <QLineEdit>' '#include "calendar/DateStamp.h"'
put "$clean" editor/EventTable.cpp '#include "calendar/DateStamp.h"' '#include "base/Paths.h"' \
  '#include "editor/EventTable.h"'
put "$clean" editor/EventTable.h '#pragma once'
put "$clean" editor/TEventEditorDialog.cpp '#include "editor/EventTable.h"' \
  '#include "widgets/DateEdit.h"' '#include <QDialog>' '#include "ui_EditorNew.h"'
put "$clean" editor/dialogs/Search.cpp '#include <QtWidgets/QWidget>' '#include "widgets/DateEdit.h"'
put "$clean" exchange/AsciiImport.cpp '#include "calendar/DateStamp.h"' '#include <cstdio>'
put "$clean" exchange/cups/CupsPrinter.cpp '#include "exchange/AsciiImport.h"' '#include <cups/cups.h>'
put "$clean" exchange/AsciiImport.h '#pragma once'
put "$clean" options/TOptionsRecord.h '#pragma once' '#include "base/Platform.h"'
put "$clean" options/WindowPlacement.cpp '#include "options/TOptionsRecord.h"' \
  '#include "base/Platform.h"'
put "$clean" shell/Dialogs.cpp '#include <QDialog>' '#include "ui_About.h"' \
  '#include "editor/TEventEditorDialog.h"' '#include "options/TOptionsRecord.h"'
put "$clean" shell/TReminderWindow.moc.cpp '#include "TReminderWindow.moc"' '#include <qglobal.h>'
put "$clean" tests/shell/DialogsTest.cpp '#include "shell/Dialogs.h"' '#include <QTest>' \
  '#include <SDL.h>' '#include <cups/cups.h>' '#include "tests/fakes/TempDir.h"'
put "$clean" bench/startup/main.cpp '#include <QApplication>' '#include "shell/FirstPaint.h"'
put "$clean" fuzz/EventFileFuzz.cpp '#include "calendar/DateStamp.h"' '#include <QString>'
put "$clean" cli/main.cpp '#include "options/TOptionsRecord.h"' '#include "announce/Announcer.h"'
# Not C++ and not below a folder of ours: neither is read.
put "$clean" README.md '#include <QString>'
put "$clean" build-test/shell/ui_About.h '#include <QWidget>'

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! out=$(bash "$check" "$clean" 2>&1); then
  fail "the clean tree is refused:"
  printf '%s\n' "$out" >&2
fi

# plant VERDICT FILE LINE: appends LINE to FILE in a fresh copy of the clean tree and expects
# VERDICT (pass, or fail with exactly one message naming FILE, the line number and LINE's include).
case_number=0
plant() {
  local verdict=$1 file=$2 text=$3 tree out rc line_number
  case_number=$((case_number + 1))
  tree=$work/case$case_number
  cp -r "$clean" "$tree"
  mkdir -p "$(dirname "$tree/$file")"
  printf '%s\n' "$text" >>"$tree/$file"
  line_number=$(wc -l <"$tree/$file")
  rc=0
  out=$(bash "$check" "$tree" 2>&1) || rc=$?
  if [[ $verdict == pass ]]; then
    ((rc == 0)) || fail "$file: '$text' is allowed but refused: $out"
    return
  fi
  local include=${text#*include}
  include=${include#"${include%%[<\"]*}"}
  if ((rc != 1)); then
    fail "$file: '$text' passed (exit $rc)"
  elif [[ $(grep -c '#include' <<<"$out") != 1 ]] ||
    ! grep -qF "$file:$line_number: #include $include: " <<<"$out"; then
    fail "$file: '$text' failed without the expected single message: $out"
  fi
}

# The arrows between our folders.
plant fail base/Paths.cpp '#include "calendar/DateStamp.h"'
plant fail base/Paths.cpp '#include "../calendar/DateStamp.h"'
plant fail calendar/DateStamp.cpp '#include "announce/Announcer.h"'
plant fail calendar/DateStamp.h '#include "sound/SoundDevice.h"'
plant fail announce/Announcer.cpp '#include "shell/Dialogs.h"'
plant fail announce/Announcer.cpp '#include "editor/EventTable.h"'
plant fail sound/MelodyPlayer.cpp '#include "calendar/DateStamp.h"'
plant fail widgets/DateEdit.h '#include "editor/EventTable.h"'
plant fail widgets/DateEdit.h '#include "announce/Announcer.h"'
plant fail editor/EventTable.cpp '#include "widgets/DateEdit.h"'
plant fail editor/EventTable.cpp '#include "editor/TEventEditorDialog.h"'
plant fail editor/EventTable.cpp '#include "exchange/AsciiImport.h"'
plant fail editor/TEventEditorDialog.cpp '#include "shell/Dialogs.h"'
plant fail exchange/AsciiImport.cpp '#include "editor/EventTable.h"'
plant fail exchange/AsciiImport.cpp '#include <base/../announce/Announcer.h>'
plant fail options/WindowPlacement.cpp '#include "shell/Dialogs.h"'
plant fail options/TOptionsRecord.h '#include "widgets/DateEdit.h"'
plant fail options/TOptionsRecord.h '#include "editor/dialogs/Search.h"'
# Qt, SDL and CUPS headers out of place.
plant fail calendar/DateStamp.cpp '#include <QString>'
plant fail exchange/AsciiImport.cpp '#include <QtCore/QFile>'
plant fail editor/EventTable.cpp '#include <QList>'
plant fail announce/Announcer.cpp '#include <qglobal.h>'
plant fail options/TOptionsRecord.h '#include <QByteArray>'
plant fail options/WindowPlacement.cpp '#include "ui_Alarm.h"'
plant fail cli/main.cpp '#include <QCoreApplication>'
plant fail sound/MelodyPlayer.cpp '#include <SDL.h>'
plant fail shell/Dialogs.cpp '#include <SDL2/SDL.h>'
plant fail bench/startup/main.cpp '#include <SDL_audio.h>'
plant fail exchange/AsciiImport.cpp '#include <cups/cups.h>'
plant fail shell/Dialogs.cpp '#include <cups/ppd.h>'
plant fail base/Paths.cpp '	#	include <QDir>'
# What the rules allow.
plant pass calendar/DateStamp.cpp '#include "calendar/DateStamp.h"'
plant pass editor/dialogs/Search.cpp '#include "editor/TEventEditorDialog.h"'
plant pass editor/dialogs/Search.cpp '#include "editor/EventTable.h"'
plant pass shell/Dialogs.cpp '#include "sound/SoundDevice.h"'
plant pass shell/Dialogs.cpp '#include "exchange/AsciiImport.h"'
plant pass shell/Dialogs.cpp '#include "widgets/DateEdit.h"'
plant pass tests/shell/DialogsTest.cpp '#include "editor/dialogs/Search.h"'
plant pass calendar/DateStamp.cpp '// #include "announce/Announcer.h"'
plant pass exchange/cups/CupsPrinter.cpp '#include <cups/ppd.h>'

# A folder the table does not know.
tree=$work/unknown
cp -r "$clean" "$tree"
put "$tree" print/Page.cpp '#include "base/Platform.h"'
if out=$(bash "$check" "$tree" 2>&1) || ! grep -qF 'print/Page.cpp: folder print/' <<<"$out"; then
  fail "a file in an unknown folder is not reported: $out"
fi

# In a git checkout: tracked files and untracked ones that git does not ignore are read; ignored
# files, and untracked ones outside the folders of the table (a build tree), are passed over.
if command -v git >/dev/null; then
  tree=$work/checkout
  cp -r "$clean" "$tree"
  rm -rf "$tree/build-test"
  git -C "$tree" init -q
  printf '/calendar/Generated.cpp\n' >"$tree/.gitignore"
  git -C "$tree" add -A
  put "$tree" build/shell/moc_Window.cpp '#include <QObject>'
  put "$tree" calendar/Generated.cpp '#include "announce/Announcer.h"'
  if ! out=$(bash "$check" "$tree" 2>&1); then
    fail "ignored files or untracked ones outside the table's folders are read: $out"
  fi
  put "$tree" calendar/Fresh.cpp '#include "shell/Dialogs.h"'
  put "$tree" print/Page.cpp '#include "base/Platform.h"'
  git -C "$tree" add print/Page.cpp
  if out=$(bash "$check" "$tree" 2>&1) ||
    ! grep -qF 'calendar/Fresh.cpp:1: #include "shell/Dialogs.h": ' <<<"$out" ||
    ! grep -qF 'print/Page.cpp: folder print/' <<<"$out"; then
    fail "an untracked wrong include or a tracked file in an unknown folder is not reported: $out"
  fi
fi

# The real sources, with one wrong include planted.
real=$work/real
mkdir "$real"
(cd "$here/.." && find base calendar announce sound widgets editor exchange shell tests bench fuzz \
  cli -type f \( -name '*.h' -o -name '*.cpp' \) -exec cp --parents {} "$real" \; 2>/dev/null) || true
planted=
if [[ -d $real/calendar ]]; then
  planted=$(cd "$real" && find calendar -name '*.cpp' | LC_ALL=C sort | head -n 1)
fi
if [[ -z $planted ]]; then
  fail "no calendar source found to plant into"
else
  echo '#include "shell/TReminderWindow.h"' >>"$real/$planted"
  line_number=$(wc -l <"$real/$planted")
  if out=$(bash "$check" "$real" 2>&1) ||
    ! grep -qF "$planted:$line_number: #include \"shell/TReminderWindow.h\": " <<<"$out"; then
    fail "a wrong include planted in $planted is not reported: $out"
  fi
fi

if ((failures > 0)); then
  echo "$failures of the include check's self-tests failed" >&2
  exit 1
fi
echo "include check self-test: $case_number planted cases, the clean tree, an unknown folder, a git checkout and the real sources all as expected"
