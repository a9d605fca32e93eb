#pragma once
// A WorkDir with EREIGNIS.DAT, scripted boxes and a counting wait cursor around one editor.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "calendar/EventRecord.h"
#include "editor/TEventEditor.h"
#include "tests/fakes/EventLine.h"
#include "tests/fakes/EventRecords.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/TempDir.h"

namespace jb::test {

// The default record of an empty file, spelled out.
inline const std::string kDefaultEventBytes =
    "01 01 2001 ein Ende" + std::string(24, ' ') + " die Odyssee" + std::string(25, ' ') + "\r\n";

// Records whose name is "Name<i>", month and day taken in turn from a few dates in order.
inline std::vector<std::string> NumberedLines(int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) {
    lines.push_back(EventLine(1 + (i - 1) / 28 % 12, 1 + (i - 1) % 28, "1950", "Geburtstag",
                              "Name" + std::to_string(i)));
  }
  return lines;
}

class EditorTest : public ::testing::Test {
 protected:
  // Writes EREIGNIS.DAT and opens an editor on it in mode.
  TEventEditor& Open(EditorMode mode, const std::string& file) {
    dir.Write("EREIGNIS.DAT", file);
    return OpenAsItIs(mode);
  }
  TEventEditor& OpenAsItIs(EditorMode mode) {
    editor = std::make_unique<TEventEditor>(boxes, wait);
    opened = editor->Setup(mode, dir.Path());
    return *editor;
  }
  std::string Dat() const { return dir.Read("EREIGNIS.DAT"); }
  std::string Tmp() const { return dir.Read("EREIGNIS.TMP"); }

  // Types the three texts (nullptr leaves a field as it is).
  void Type(const char* date, const char* name = nullptr, const char* event = nullptr) {
    if (date != nullptr) {
      editor->EditField(EditorField::Date, date);
    }
    if (name != nullptr) {
      editor->EditField(EditorField::Name, name);
    }
    if (event != nullptr) {
      editor->EditField(EditorField::Event, event);
    }
  }
  std::string Date() const { return std::string(editor->FieldText(EditorField::Date)); }
  std::string Name() const { return std::string(editor->FieldText(EditorField::Name)); }
  std::string Event() const { return std::string(editor->FieldText(EditorField::Event)); }
  EditorUpdate Down() { return editor->ScrollMoved(ScrollAction::LineDown, 0); }
  EditorUpdate Up() { return editor->ScrollMoved(ScrollAction::LineUp, 0); }
  EditorUpdate To(std::int32_t position) {
    return editor->ScrollMoved(ScrollAction::Thumb, position);
  }
  // Gives the name of the record at position two versions, scrolling away and back between
  // them, and leaves the record: two entries of one key in the table.
  void EditTwice(std::int32_t position) {
    To(position);
    Type(nullptr, "Erste Fassung");
    Down();
    Up();
    Type(nullptr, "Zweite Fassung");
    Down();
  }

  TempDir dir;
  ScriptedBoxes boxes;
  CountingWaitCursor wait;
  std::unique_ptr<TEventEditor> editor;
  bool opened = false;  // what the last Setup returned
};

}  // namespace jb::test
