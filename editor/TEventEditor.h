#pragma once
// The event editor: everything the dialogs EDITORNEW, EDITORCHANGE and EDITORDELETE decide, without
// Qt. The dialog is a thin view over it:
//   - it constructs the editor with the focus window's boxes and the wait cursor, calls Setup
//     (false: the user declined to have the file converted, and no dialog opens), and shows
//     ScrollLow()..ScrollHigh(), ScrollPosition() and the three FieldText()s;
//   - it reports every change the user makes to a field with EditField (never the texts it sets
//     itself), and forwards each scroll-bar action, Page Up / Page Down (as a line step), the
//     commit button and "Suchen" to ScrollMoved, CommitChanges and SearchEvents;
//   - after each of these it sets the scroll bar to ScrollPosition(), copies the three FieldText()s
//     into the fields when the update says fieldsShown, ends a drag of the thumb when it says
//     checkFailed, and ends the dialog with result 0 when it says closed;
//   - "Abbrechen", Escape and the close box end the dialog without a call: nothing is written.
// Field texts cross in both directions as Windows-1252 bytes up to the first NUL, at most 99.
// The editor shows its own boxes (owner BoxOwner::Focus, each after its beep) and the wait cursor,
// which it never leaves standing over a box or after a return. Every operation that touches
// EREIGNIS.DAT or EREIGNIS.TMP throws IoError when a file operation fails; the caller (Setup's in
// RunEditor, the others' in the dialog's slot) hands it to FatalStop. EREIGNIS.DAT is then as it
// was, or, once its replacement was renamed into place, wholly the new content.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/EditBuffer.h"
#include "base/Platform.h"
#include "base/WaitScope.h"
#include "calendar/EventFile.h"
#include "calendar/EventRecord.h"
#include "editor/ChangeTable.h"
#include "editor/EditorMode.h"

namespace jb {

// The edit controls 501, 502 and 503.
enum class EditorField { Date = 0, Name = 1, Event = 2 };

// What moved the scroll bar 504. Line and page steps and the ends are computed from the editor's
// own thumb position; Thumb (dragging, a click that places the thumb, the wheel) takes the
// position the scroll bar reports.
enum class ScrollAction { LineUp, LineDown, PageUp, PageDown, Top, Bottom, Thumb };

// What the dialog has to do after an operation.
struct EditorUpdate {
  bool fieldsShown = false;  // the editor set the three texts: copy FieldText() into the fields
  bool checkFailed = false;  // the date check failed and its box was answered: end a drag
  bool closed = false;       // the editor committed: end the dialog with result 0
};

// Runs the modal SEARCH dialog with the term offered in field 707; returns the field's text when
// the user pressed OK (or Enter), nothing for Escape or the close box.
using SearchPrompt = std::function<std::optional<std::string>(std::string_view offered)>;

// The record written where EREIGNIS.DAT is missing or empty: 01.01.2001, "ein Ende", "die Odyssee".
TEventRecord DefaultEvent();

class TEventEditor {
 public:
  static constexpr std::int32_t kLineStep = 1;
  static constexpr std::int32_t kPageStep = 10;

  TEventEditor(MessageBoxService& boxes, WaitCursor& waitCursor);
  ~TEventEditor();
  TEventEditor(const TEventEditor&) = delete;
  TEventEditor& operator=(const TEventEditor&) = delete;

  // --- The dialog's side ---

  // Loads workDir's EREIGNIS.DAT: creates it holding only DefaultEvent() where it is missing or
  // empty, brings it into the regular form where it is not (NormalizeEventFile), and shows record
  // 1 (ModeNew: empty fields). EREIGNIS.DAT stays open for reading until the editor goes. Throws
  // IoError; a file that exists but cannot be read is never replaced.
  // A file with lines saved in UTF-8 is first offered for conversion ("Zeichensatz", Yes/No); on
  // Yes those lines become Windows-1252, the others stay, and the original is kept whole as
  // EREIGNIS.UTF8.BAK. False on No: nothing is written, the editor is Closed() and no dialog is
  // to be shown.
  [[nodiscard]] bool Setup(EditorMode mode, std::string_view workDir);

  EditorMode Mode() const { return mode_; }
  // ModeDelete: the three fields are read-only.
  bool FieldsReadOnly() const { return mode_ == EditorMode::Delete; }
  // ModeNew has no "Suchen" button.
  bool HasSearch() const { return mode_ != EditorMode::New; }

  // The scroll range: 1 to the number of records of EREIGNIS.DAT after Setup, 32-bit.
  std::int32_t ScrollLow() const { return 1; }
  std::int32_t ScrollHigh() const { return scrollHigh_; }
  // Where the thumb stands; always within the range.
  std::int32_t ScrollPosition() const { return thumb_; }

  // The field's text as the editor last set it or the user last changed it.
  std::string_view FieldText(EditorField field) const;
  // The user changed the field's text to text (cut at the first NUL and to 99 characters); the
  // field counts as modified until the editor sets the texts again. Ignored in ModeDelete.
  void EditField(EditorField field, std::string_view text);
  bool IsModified(EditorField field) const;

  // The scroll bar moved (Page Up / Page Down in a field: LineUp / LineDown). A modified form is
  // checked first and moved into the change table; a failed check shows its box, returns the thumb
  // to CurrentIndex() and keeps the user's text, still modified. Otherwise the record at the new
  // position is shown: its newest pending version, or the file's (read from EREIGNIS.DAT), or in
  // ModeNew an empty form numbered ChangeCount() + 1. A change that fills the table commits.
  EditorUpdate ScrollMoved(ScrollAction action, std::int32_t position);

  // The commit button: checks a modified form (a failed check shows its box and writes nothing),
  // then writes EREIGNIS.DAT anew with this editor's changes, sorted, and closes. ModeDelete asks
  // "Wirklich löschen ?" about record CurrentIndex() first; No keeps it.
  EditorUpdate CommitChanges();

  // "Suchen": a modified form is checked and moved into the change table as scrolling does (a
  // failed check shows the scrolling box and no search runs; a full table commits and closes),
  // then prompt asks for the term, offered without leading blanks. The next record of
  // EREIGNIS.DAT containing the term, ignoring case, from where scrolling or the last search left
  // the file (a changed term starts at record 1), is shown in its newest pending version; none:
  // "Nicht gefunden", and the shown record stays. No wrap-around. Not in ModeNew.
  EditorUpdate SearchEvents(const SearchPrompt& prompt);

  // The editor committed; every further operation does nothing.
  bool Closed() const { return closed_; }
  // Setup or the commit rewrote EREIGNIS.DAT: what the main window shows may be stale.
  bool FileRewritten() const { return fileRewritten_; }

  // --- The editor's own operations, open to tests ---

  // Rewrites EREIGNIS.DAT (and EREIGNIS.TMP) with one record for every line read as text, each in
  // the regular form. Where that leaves out characters (a line longer than a record, anything
  // behind a Ctrl-Z), the file is first kept whole as EREIGNIS.BAK, and a box ("Ereignisse", OK)
  // says so once the new file is in place.
  void NormalizeEventFile();
  // Reads the three field texts into CurrentRecord(); true when the date is valid. The name and
  // the event columns are written also when it is not.
  bool ReadFields();

  std::int32_t CurrentIndex() const { return currentIndex_; }
  int ChangeCount() const { return changes_.Count(); }
  const TChangeEntry& Change(int number) const { return changes_.Entry(number); }  // 1-based
  const TEventRecord& CurrentRecord() const { return currentRecord_; }
  void SetCurrentRecord(const TEventRecord& record) { currentRecord_ = record; }

 private:
  std::string EventPath() const;
  void OpenEventFile();
  void ReadRecordAt(std::int32_t index);
  // The UTF-8 question and conversion, then the normalisation, of a file that is not empty; false
  // when the user refused the conversion.
  bool BringIntoRecordForm(std::string_view bytes);
  // Rewrites EREIGNIS.TMP and EREIGNIS.DAT with the records of bytes read as text lines, keeping
  // EREIGNIS.BAK first where they cannot hold all of it.
  void Normalize(std::string_view bytes);
  // Copies the transfer buffers into the fields, which are then unmodified.
  void SetFieldTexts();
  // A modified form that is an entry: in ModeNew, a form whose three fields are blank is none.
  bool HoldsEdit() const;
  // Checks a modified form and appends it; false after the check failed (its box shown).
  bool MoveEditToChanges(std::string_view errorCaption);
  // Appends CurrentRecord() under key; the 100th entry commits at once and closes the editor.
  void AddChange(std::int32_t key);
  // CurrentRecord() := the newest entry with key; unchanged without one.
  void FetchChange(std::int32_t key);
  // Formats CurrentRecord() into the three transfer buffers.
  void ShowRecord();
  // The commit after the form's check: reads EREIGNIS.DAT afresh, asks the delete question in
  // ModeDelete, applies the change table (ApplyChanges), stores the records sorted and closes.
  void WriteCommit(WaitScope& wait);
  std::int32_t Clamped(std::int64_t position) const;

  MessageBoxService& boxes_;
  WaitCursor& waitCursor_;

  EditBuffer searchText_{};
  EditBuffer lastSearchText_{};
  EditorMode mode_ = EditorMode::Change;
  std::string workDir_;
  std::int32_t currentIndex_ = 1;
  ChangeTable changes_;
  EditBuffer dateField_{};
  EditBuffer nameField_{};
  EditBuffer eventField_{};
  std::array<std::string, 3> fieldTexts_;  // what the three fields hold
  std::array<bool, 3> modified_{};
  TEventRecord currentRecord_{};
  EventFile eventFile_;
  std::int64_t filePosition_ = 0;  // the record that EREIGNIS.DAT's next read returns (0-based)
  std::int32_t scrollHigh_ = 1;
  std::int32_t thumb_ = 1;
  bool closed_ = false;
  bool fileRewritten_ = false;
};

}  // namespace jb
