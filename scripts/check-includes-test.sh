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

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The table in the comment at the top of the script is the one in its awk program.
comment_rows=$(sed -n '/^#   folder  /,/^#$/p' "$check" | sed '1d;$d' | awk '{
  sub(/^#[ \t]*/, ""); n = split($0, word, " ")
  foreign = ""; last = n
  if (word[n] == "-") last = n - 1
  else while (last > 1 && word[last] ~ /^(Qt|SDL|CUPS|libical|QtKeychain)$/) { foreign = word[last] (foreign == "" ? "" : " ") foreign; last-- }
  ours = ""; for (i = 2; i <= last; i++) if (word[i] != "-") ours = ours (ours == "" ? "" : " ") word[i]
  print word[1] "|" ours "|" foreign
}')
table_rows=$(sed -n 's/^ *row("\([^"]*\)", *"\([^"]*\)", *"\([^"]*\)").*/\1|\2|\3/p' "$check")
if [[ -z $table_rows || $comment_rows != "$table_rows" ]]; then
  fail "the table in the comment of check-includes.sh differs from its awk table:"
  diff <(printf '%s\n' "$comment_rows") <(printf '%s\n' "$table_rows") >&2 || true
fi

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
put "$clean" announce/Announcer.h '#pragma once' '#include "calendar/DateStamp.h"'
put "$clean" announce/Announcer.cpp '#include "announce/Announcer.h"' '#  include "base/Paths.h"'
put "$clean" options/TOptionsRecord.h '#pragma once' '#include "base/Platform.h"'
put "$clean" options/WindowPlacement.cpp '#include "options/TOptionsRecord.h"' \
  '#include "base/Platform.h"'
put "$clean" sound/SoundDevice.h '#pragma once'
put "$clean" sound/MelodyPlayer.cpp '#include "sound/SoundDevice.h"' '#include "base/Platform.h"'
# SdlOutput.h reaches SDL through a second header of the adapter; SdlVolume.h does not reach it.
put "$clean" sound/sdl/SdlStream.h '#pragma once' '#include <SDL_audio.h>'
put "$clean" sound/sdl/SdlOutput.h '#pragma once' '#include "sound/sdl/SdlStream.h"' \
  '#include "sound/SoundDevice.h"'
put "$clean" sound/sdl/SdlOutput.cpp '#include "sound/sdl/SdlOutput.h"' '#include <SDL.h>' \
  '#include <SDL2/SDL_audio.h>' '#include "base/Platform.h"' '#include "../SoundDevice.h"'
put "$clean" sound/sdl/SdlVolume.h '#pragma once' '#include "base/Platform.h"'
put "$clean" widgets/DateEdit.h '#pragma once' '#include <QLineEdit>' '#include "calendar/DateStamp.h"'
put "$clean" editor/EventTable.h '#pragma once' '#include "calendar/DateStamp.h"'
put "$clean" editor/EventTable.cpp '#include "editor/EventTable.h"' '#include "base/Paths.h"'
put "$clean" editor/dialogs/EventEditorDialog.h '#pragma once' '#include <QDialog>' \
  '#include "editor/EventTable.h"'
put "$clean" editor/dialogs/EventEditorDialog.cpp '#include "editor/dialogs/EventEditorDialog.h"' \
  '#include "widgets/DateEdit.h"' '#include "ui_EditorNew.h"' '#include "base/Paths.h"'
put "$clean" editor/dialogs/Search.cpp '#include <QtWidgets/QWidget>' '#include "EventEditorDialog.h"'
put "$clean" exchange/AsciiImport.h '#pragma once' '#include "calendar/DateStamp.h"'
put "$clean" exchange/AsciiImport.cpp '#include "exchange/AsciiImport.h"' '#include <cstdio>'
put "$clean" exchange/cups/CupsJob.h '#pragma once' '#include <cups/cups.h>'
put "$clean" exchange/cups/CupsPrinter.h '#pragma once' '#include "base/Platform.h"'
put "$clean" exchange/cups/CupsPrinter.cpp '#include "exchange/cups/CupsPrinter.h"' \
  '#include "exchange/cups/CupsJob.h"' '#include "exchange/AsciiImport.h"' '#include <cups/ppd.h>'
# The calendar adapter: its private header brings libical, its public one does not.
put "$clean" exchange/ical/ICalWriter.h '#pragma once' '#include <libical/ical.h>'
put "$clean" exchange/ical/CalendarCommands.h '#pragma once' '#include "exchange/AsciiImport.h"'
put "$clean" exchange/ical/CalendarCommands.cpp '#include "exchange/ical/CalendarCommands.h"' \
  '#include "exchange/ical/ICalWriter.h"' '#include <icalss.h>' '#include "calendar/DateStamp.h"'
put "$clean" desktop/Notifier.h '#pragma once' '#include <string>'
put "$clean" desktop/Autostart.h '#pragma once' '#include "desktop/Notifier.h"'
put "$clean" desktop/Autostart.cpp '#include "desktop/Autostart.h"' '#include "announce/Announcer.h"' \
  '#include "calendar/DateStamp.h"' '#include "base/Paths.h"'
put "$clean" desktop/qt/DBusNotifier.h '#pragma once' '#include <QObject>' '#include "desktop/Notifier.h"'
put "$clean" desktop/qt/DBusNotifier.cpp '#include "desktop/qt/DBusNotifier.h"' \
  '#include <QtDBus/QDBusConnection>' '#include "../Autostart.h"'
put "$clean" desktop/install/DataDirRule.h '#pragma once' '#include <string_view>'
put "$clean" shell/Window.h '#pragma once' '#include <QWidget>' '#include "widgets/DateEdit.h"'
put "$clean" shell/Dialogs.cpp '#include <QDialog>' '#include "ui_About.h"' '#include "Window.h"' \
  '#include "editor/dialogs/EventEditorDialog.h"' '#include "options/TOptionsRecord.h"'
put "$clean" shell/main.cpp '#include "sound/sdl/SdlVolume.h"' '#include "exchange/cups/CupsPrinter.h"' \
  '#include "desktop/qt/DBusNotifier.h"' '#include "sound/SoundDevice.h"' \
  '#include "exchange/ical/CalendarCommands.h"'
put "$clean" shell/TReminderWindow.moc.cpp '#include "TReminderWindow.moc"' '#include <qglobal.h>'
put "$clean" cli/main.cpp '#include "options/TOptionsRecord.h"' '#include "announce/Announcer.h"' \
  '#include "desktop/Autostart.h"' '#include "desktop/install/DataDirRule.h"' '#include <cstdio>'
put "$clean" tests/fakes/FakeAudio.h '#pragma once' '#include "sound/sdl/SdlOutput.h"'
put "$clean" tests/shell/DialogsTest.cpp '#include "shell/Window.h"' '#include <QTest>' \
  '#include <SDL.h>' '#include <cups/cups.h>' '#include "tests/fakes/FakeAudio.h"' \
  '#include "exchange/cups/CupsJob.h"'
put "$clean" tests/shell/Print.h '#pragma once' '#include "exchange/cups/CupsJob.h"'
put "$clean" tests/exchange/ical/ReadBackTest.cpp '#include "exchange/ical/ICalWriter.h"' \
  '#include <libical/icalrecur.h>' '#include "exchange/ical/CalendarCommands.h"'
put "$clean" tests/desktop/qt/DBusNotifierTest.cpp '#include "desktop/qt/DBusNotifier.h"' \
  '#include <QSignalSpy>'
put "$clean" bench/startup/main.cpp '#include <QApplication>' '#include "shell/Window.h"' \
  '#include "sound/sdl/SdlVolume.h"'
put "$clean" fuzz/EventFileFuzz.cpp '#include "calendar/DateStamp.h"' '#include <QString>'
# Not C++ and not below a folder of ours: neither is read.
put "$clean" README.md '#include <QString>'
put "$clean" build-test/shell/ui_About.h '#include <QWidget>'

if ! out=$(bash "$check" "$clean" 2>&1); then
  fail "the clean tree is refused:"
  printf '%s\n' "$out" >&2
fi

# plant VERDICT FILE LINE [WHY]: appends LINE to FILE in a fresh copy of the clean tree and
# expects VERDICT: pass, or fail with exactly one message naming FILE, the line number and LINE's
# include, and WHY in its reason when given. The script under test is $checker.
checker=$check
case_number=0
plant() {
  local verdict=$1 file=$2 text=$3 why=${4-} tree out rc line_number
  case_number=$((case_number + 1))
  tree=$work/case$case_number
  cp -r "$clean" "$tree"
  mkdir -p "$(dirname "$tree/$file")"
  printf '%s\n' "$text" >>"$tree/$file"
  line_number=$(wc -l <"$tree/$file")
  rc=0
  out=$(bash "$checker" "$tree" 2>&1) || rc=$?
  if [[ $verdict == pass ]]; then
    ((rc == 0)) || fail "$file: '$text' is allowed but refused: $out"
    return
  fi
  local include=${text#*include}
  include=${include#"${include%%[<\"]*}"}
  if ((rc != 1)); then
    fail "$file: '$text' passed (exit $rc)"
  elif [[ $(grep -c '#include' <<<"$out") != 1 ]] ||
    ! grep -qF "$file:$line_number: #include $include: " <<<"$out" ||
    ! grep -qF -- "$why" <<<"$out"; then
    fail "$file: '$text' failed without the expected single message${why:+ (with '$why')}: $out"
  fi
}

# The arrows between our folders.
plant fail base/Paths.cpp '#include "calendar/DateStamp.h"' 'base/ may include nothing of ours'
plant fail base/Paths.cpp '#include "../calendar/DateStamp.h"'
plant fail calendar/DateStamp.cpp '#include "announce/Announcer.h"'
plant fail calendar/DateStamp.h '#include "sound/SoundDevice.h"'
plant fail announce/Announcer.cpp '#include "shell/Dialogs.h"'
plant fail announce/Announcer.cpp '#include "editor/EventTable.h"'
plant fail announce/Announcer.cpp '#include "options/TOptionsRecord.h"'
plant fail sound/MelodyPlayer.cpp '#include "calendar/DateStamp.h"'
plant fail widgets/DateEdit.h '#include "editor/EventTable.h"'
plant fail widgets/DateEdit.h '#include "announce/Announcer.h"'
plant fail editor/EventTable.cpp '#include "widgets/DateEdit.h"'
plant fail editor/EventTable.cpp '#include "exchange/AsciiImport.h"'
plant fail exchange/AsciiImport.cpp '#include "editor/EventTable.h"'
plant fail exchange/AsciiImport.cpp '#include <base/../announce/Announcer.h>'
plant fail options/WindowPlacement.cpp '#include "shell/Dialogs.h"'
plant fail options/TOptionsRecord.h '#include "calendar/DateStamp.h"' \
  'options/ may include only base/ of ours'
plant fail options/TOptionsRecord.h '#include "widgets/DateEdit.h"'
plant fail options/TOptionsRecord.h '#include "editor/dialogs/Search.h"'
plant fail desktop/Autostart.cpp '#include "options/TOptionsRecord.h"'
plant fail desktop/Autostart.cpp '#include "shell/Window.h"'
plant fail desktop/Notifier.h '#include "widgets/DateEdit.h"'
plant fail desktop/install/DataDirRule.h '#include "calendar/DateStamp.h"' \
  'desktop/install/ may include only desktop/ base/ of ours'
plant fail desktop/install/DataDirRule.h '#include "desktop/qt/DBusNotifier.h"'
plant pass desktop/install/DataDirRule.h '#include "desktop/Notifier.h"'
plant fail desktop/qt/DBusNotifier.cpp '#include "calendar/DateStamp.h"' \
  'desktop/qt/ may include only desktop/ of ours'
plant fail desktop/qt/DBusNotifier.cpp '#include "widgets/DateEdit.h"'
plant fail sound/sdl/SdlOutput.cpp '#include "calendar/DateStamp.h"'
plant fail exchange/cups/CupsPrinter.cpp '#include "calendar/DateStamp.h"'
plant fail exchange/cups/CupsPrinter.cpp '#include "sound/SoundDevice.h"'
plant fail editor/dialogs/Search.cpp '#include "shell/Dialogs.h"'
plant fail editor/dialogs/Search.cpp '#include "exchange/AsciiImport.h"'
plant fail editor/dialogs/Search.cpp '#include "desktop/qt/DBusNotifier.h"'
plant fail cli/main.cpp '#include "shell/Window.h"'
plant fail cli/main.cpp '#include "widgets/DateEdit.h"'
plant fail cli/main.cpp '#include "desktop/qt/DBusNotifier.h"'
plant fail cli/main.cpp '#include "sound/SoundDevice.h"'
plant fail cli/main.cpp '#include "exchange/cups/CupsPrinter.h"'
plant fail cli/main.cpp '#include "editor/EventTable.h"'
# A folder does not include its subfolders, by a name from the root or relative to it.
plant fail desktop/Autostart.cpp '#include "desktop/qt/DBusNotifier.h"' \
  'desktop/ does not include its subfolder desktop/qt/'
plant fail desktop/Autostart.h '#include "qt/DBusNotifier.h"' 'its subfolder desktop/qt/'
plant fail desktop/Autostart.cpp '#include "desktop/install/DataDirRule.h"'
plant fail sound/MelodyPlayer.cpp '#include "sdl/SdlVolume.h"' 'its subfolder sound/sdl/'
plant fail exchange/AsciiImport.cpp '#include "exchange/cups/CupsPrinter.h"'
plant fail editor/EventTable.cpp '#include "editor/dialogs/EventEditorDialog.h"'
# A file belongs to the longest row that is a prefix of its folder: below desktop/qt/ Qt may
# stand, in any other folder below desktop/ not; and sound/sdlx/ is no part of sound/sdl/.
plant fail desktop/Autostart.cpp '#include <QObject>'
plant fail desktop/tray/Tray.cpp '#include <QObject>'
plant pass desktop/qt/icons/RenderIcon.cpp '#include <QPainter>'
plant pass desktop/qt/icons/RenderIcon.cpp '#include "desktop/Notifier.h"'
plant fail desktop/qt/icons/RenderIcon.cpp '#include "base/Platform.h"'
plant fail sound/sdlx/Mixer.cpp '#include <SDL.h>'
plant pass sound/sdl/sub/Mixer.cpp '#include <SDL.h>'
plant pass tests/desktop/qt/DBusNotifierTest.cpp '#include <SDL.h>'
# Qt, SDL and CUPS headers out of place.
plant fail calendar/DateStamp.cpp '#include <QString>' 'Qt header outside '
plant fail exchange/AsciiImport.cpp '#include <QtCore/QFile>'
plant fail editor/EventTable.cpp '#include <QList>'
plant fail announce/Announcer.cpp '#include <qglobal.h>'
plant fail options/TOptionsRecord.h '#include <QByteArray>'
plant fail options/WindowPlacement.cpp '#include "ui_Alarm.h"'
plant fail desktop/Notifier.h '#include <QtDBus/QDBusMessage>'
plant fail desktop/install/DataDirRule.h '#include <QString>'
plant fail sound/sdl/SdlOutput.cpp '#include <QObject>'
plant fail exchange/cups/CupsPrinter.cpp '#include "moc_CupsPrinter.cpp"'
plant fail cli/main.cpp '#include <QCoreApplication>'
plant fail cli/main.cpp '#include "main.moc"'
plant fail sound/MelodyPlayer.cpp '#include <SDL.h>' 'SDL header outside sound/sdl/ tests/'
plant fail shell/Dialogs.cpp '#include <SDL2/SDL.h>'
plant fail bench/startup/main.cpp '#include <SDL_audio.h>'
plant fail desktop/qt/DBusNotifier.cpp '#include <SDL.h>'
plant fail exchange/cups/CupsPrinter.cpp '#include <SDL.h>'
plant fail exchange/AsciiImport.cpp '#include <cups/cups.h>' 'CUPS header outside exchange/cups/ tests/'
plant fail shell/Dialogs.cpp '#include <cups/ppd.h>'
plant fail sound/sdl/SdlOutput.cpp '#include <cups/cups.h>'
plant fail base/Paths.cpp '	#	include <QDir>'
plant fail exchange/AsciiImport.cpp '#include <libical/ical.h>' \
  'libical header outside exchange/ical/ tests/'
plant fail exchange/AsciiImport.h '#include <ical.h>' 'libical header outside exchange/ical/ tests/'
plant fail shell/Dialogs.cpp '#include <libical/icalcomponent.h>' 'libical header outside'
plant fail shell/main.cpp '#include <icalvcal.h>'
plant fail cli/main.cpp '#include <icalss.h>'
plant fail exchange/cups/CupsPrinter.cpp '#include <icalrecur.h>'
plant fail bench/startup/main.cpp '#include "ical.h"'
plant pass exchange/ical/CalendarCommands.cpp '#include <ical.h>'
plant pass exchange/ical/CalendarCommands.cpp '#include <libical/icalrecur.h>'
plant pass exchange/ical/sub/Reader.cpp '#include <icalvcal.h>'
plant pass tests/exchange/ical/ReadBackTest.cpp '#include <icalss.h>'
plant fail exchange/ical/CalendarCommands.cpp '#include <QString>'
plant fail exchange/ical/CalendarCommands.cpp '#include <cups/cups.h>'
# A group reached through our headers, with the chain in the message.
plant fail shell/main.cpp '#include "sound/sdl/SdlOutput.h"' \
  'reaches SDL through sound/sdl/SdlOutput.h -> sound/sdl/SdlStream.h -> <SDL_audio.h>'
plant fail shell/Dialogs.cpp '#include "../sound/sdl/SdlOutput.h"' \
  'reaches SDL through sound/sdl/SdlOutput.h -> sound/sdl/SdlStream.h -> <SDL_audio.h>'
plant fail bench/startup/main.cpp '#include "exchange/cups/CupsJob.h"' \
  'reaches CUPS through exchange/cups/CupsJob.h -> <cups/cups.h>'
plant fail fuzz/EventFileFuzz.cpp '#include "tests/fakes/FakeAudio.h"' \
  'reaches SDL through tests/fakes/FakeAudio.h -> sound/sdl/SdlOutput.h -> sound/sdl/SdlStream.h -> <SDL_audio.h>'
plant fail shell/Window.h '#include "tests/fakes/FakeAudio.h"' 'reaches SDL through'
plant fail shell/main.cpp '#include "exchange/ical/ICalWriter.h"' \
  'reaches libical through exchange/ical/ICalWriter.h -> <libical/ical.h>'
plant fail exchange/AsciiImport.cpp '#include "exchange/ical/ICalWriter.h"' \
  'exchange/ does not include its subfolder exchange/ical/'
# cli/ may include the adapter's public header, never libical through its private one.
plant fail cli/main.cpp '#include "exchange/ical/ICalWriter.h"' \
  'reaches libical through exchange/ical/ICalWriter.h -> <libical/ical.h>'
# A header that breaks a rule itself is reported there alone, not at each file including it
# (cli/main.cpp and desktop/Autostart.cpp include desktop/Notifier.h).
plant fail desktop/Notifier.h '#include <QString>'
plant fail desktop/Notifier.h '#include "sound/sdl/SdlOutput.h"'
# What the rules allow.
plant pass calendar/DateStamp.cpp '#include "calendar/DateStamp.h"'
plant pass editor/dialogs/Search.cpp '#include "editor/EventTable.h"'
plant pass editor/dialogs/Search.cpp '#include "widgets/DateEdit.h"'
plant pass shell/Dialogs.cpp '#include "sound/SoundDevice.h"'
plant pass shell/Dialogs.cpp '#include "exchange/AsciiImport.h"'
plant pass shell/Dialogs.cpp '#include "desktop/install/DataDirRule.h"'
plant pass shell/Dialogs.cpp '#include "cli/Ansage.h"'
plant pass tests/shell/DialogsTest.cpp '#include "editor/dialogs/Search.h"'
plant pass tests/shell/DialogsTest.cpp '#include "sound/sdl/SdlOutput.h"'
plant pass bench/startup/main.cpp '#include "widgets/DateEdit.h"'
plant pass cli/main.cpp '#include "base/Paths.h"'
plant pass cli/main.cpp '#include "calendar/DateStamp.h"'
plant pass cli/main.cpp '#include "exchange/AsciiImport.h"'
plant pass cli/main.cpp '#include "exchange/ical/CalendarCommands.h"'
plant pass desktop/Autostart.h '#include "../announce/Announcer.h"'
plant pass calendar/DateStamp.cpp '// #include "announce/Announcer.h"'
plant pass exchange/cups/CupsPrinter.cpp '#include <cups/ppd.h>'
# Headers that include each other in a ring are read once.
plant pass sound/sdl/SdlStream.h '#include "sound/sdl/SdlOutput.h"'

# An exception lets one folder reach one group through one header, along any chain through it,
# and fails once the header no longer reaches the group. Tried on a copy of the script with an
# exception of its own, so that these cases outlive the exceptions the table holds.
checker=$work/check-with-exception.sh
awk '{ print }
  /^  #  +folder  +group  +through the header$/ && !done {
    print "  exception(\"bench\", \"CUPS\", \"exchange/cups/CupsJob.h\")"; done = 1 }' "$check" >"$checker"
if ! grep -qF 'exception("bench", "CUPS", "exchange/cups/CupsJob.h")' "$checker"; then
  fail "no line above the exceptions of check-includes.sh to add one below"
else
  plant pass bench/startup/main.cpp '#include "exchange/cups/CupsJob.h"'
  plant pass bench/startup/main.cpp '#include "tests/shell/Print.h"'
  plant fail fuzz/EventFileFuzz.cpp '#include "exchange/cups/CupsJob.h"' 'reaches CUPS through'
  plant fail bench/startup/main.cpp '#include "sound/sdl/SdlOutput.h"' 'reaches SDL through'
  tree=$work/stale
  cp -r "$clean" "$tree"
  put "$tree" exchange/cups/CupsJob.h '#pragma once' '#include <string>'
  if out=$(bash "$checker" "$tree" 2>&1) ||
    ! grep -qF 'exchange/cups/CupsJob.h no longer reaches CUPS: delete the TEMPORARY exception for bench/' <<<"$out"; then
    fail "an exception no longer needed is not reported: $out"
  fi
fi
checker=$check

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

# The real sources, with one wrong include planted: it adds exactly its own message to what the
# check says of them unplanted, whatever that is.
real=$work/real
mkdir "$real"
(
  cd "$here/.."
  if [[ -e .git ]] && command -v git >/dev/null; then
    git ls-files --cached --others --exclude-standard -- '*.h' '*.cpp'
  else
    find . \( -path './build*' -o -path './.git' \) -prune -o -type f \
      \( -name '*.h' -o -name '*.cpp' \) -printf '%P\n'
  fi | while IFS= read -r file; do
    [[ -f $file ]] && printf '%s\0' "$file"
  done | xargs -0 -r cp --parents -t "$real"
)
unplanted=$(bash "$check" "$real" 2>&1 | grep '#include' || true)
planted=
if [[ -d $real/calendar ]]; then
  planted=$(cd "$real" && find calendar -name '*.cpp' | LC_ALL=C sort | head -n 1)
fi
if [[ -z $planted ]]; then
  fail "no calendar source found to plant into"
else
  echo '#include "shell/TReminderWindow.h"' >>"$real/$planted"
  line_number=$(wc -l <"$real/$planted")
  expected="$planted:$line_number: #include \"shell/TReminderWindow.h\": "
  if out=$(bash "$check" "$real" 2>&1); then
    fail "a wrong include planted in $planted is not reported: $out"
  elif ! diff <(printf '%s\n' "$unplanted" | grep -v '^$' || true) \
    <(grep '#include' <<<"$out" | grep -vF "$expected") >/dev/null ||
    [[ $(grep -cF "$expected" <<<"$out") != 1 ]]; then
    fail "a wrong include planted in $planted is not reported as exactly one more message: $out"
  fi
fi

if ((failures > 0)); then
  echo "$failures of the include check's self-tests failed" >&2
  exit 1
fi
echo "include check self-test: $case_number planted cases, the table in the comment, the clean tree, an unknown folder, a git checkout and the real sources all as expected"
