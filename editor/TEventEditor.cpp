#include "editor/TEventEditor.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "base/IoError.h"
#include "base/Paths.h"
#include "calendar/EventEncoding.h"
#include "calendar/EventNormalize.h"
#include "calendar/EventSort.h"
#include "calendar/EventStore.h"
#include "editor/EventSearch.h"
#include "editor/FieldDate.h"

namespace jb {

namespace {

// The boxes of the editor, Windows-1252.
constexpr std::string_view kCorrectInput = "Bitte Eingabe korrigieren";
constexpr std::string_view kScrollCheckCaption = "Fehler im Datum";
constexpr std::string_view kCommitCheckCaption = "Fehler";
constexpr std::string_view kDeleteQuestion = "Wirklich l\xF6schen ?";
constexpr std::string_view kDeleteCaption = "Satz soll gel\xF6scht werden";
constexpr std::string_view kNotFound = "Nicht gefunden";
constexpr std::string_view kSearchCaption = "Suche";
constexpr std::string_view kUtf8Question =
    "EREIGNIS.DAT ist in UTF-8 gespeichert. Jetzt in Windows-1252 umwandeln? Das Original bleibt "
    "als EREIGNIS.UTF8.BAK erhalten.";
constexpr std::string_view kUtf8Caption = "Zeichensatz";
constexpr std::string_view kCutText =
    "EREIGNIS.DAT enthielt Zeilen, die nicht ganz erhalten bleiben konnten. Die alte Datei bleibt "
    "als EREIGNIS.BAK erhalten.";
constexpr std::string_view kCutCaption = "Ereignisse";

constexpr auto kMaxFieldChars = static_cast<std::size_t>(kEditMaxChars);

std::string_view BufferText(const EditBuffer& buffer) {
  return {buffer.data(), ::strnlen(buffer.data(), buffer.size())};
}

// text up to its first NUL and at most 99 characters.
std::string_view FieldPart(std::string_view text) {
  return text.substr(0, std::min(text.find('\0'), kMaxFieldChars));
}

// The text and its NUL into buffer; what stands behind stays.
void PutText(EditBuffer& buffer, std::string_view text) {
  text = FieldPart(text);
  std::memcpy(buffer.data(), text.data(), text.size());
  buffer[text.size()] = '\0';
}

// The characters that would end a line or the file for the text readers (CR, LF, Ctrl-Z).
bool EndsLineOrFile(char c) {
  return c == '\r' || c == '\n' || c == '\x1A';
}

// Those characters of a name or event text as blanks, before the trimming: at the start of the
// text they go with the blanks, so that the text starts in the field's first column.
void BlankLineEnds(EditBuffer& text) {
  std::replace_if(text.begin(), text.end(), EndsLineOrFile, ' ');
}

// A field text into a record field: cut to its width, blanks behind. A NUL is a blank there, and
// so are the characters that would end a line or the file, so that a record written from the
// fields stays one line.
template <std::size_t N>
void PutFieldText(std::array<char, N>& out, const EditBuffer& text) {
  for (std::size_t i = 0; i < N; ++i) {
    const char c = text[i];
    out[i] = (c == '\0' || EndsLineOrFile(c)) ? ' ' : c;
  }
}

template <std::size_t N>
void Put(TEventRecord& record, std::array<char, N> TEventRecord::*field, std::string_view text) {
  std::memcpy((record.*field).data(), text.data(), std::min(text.size(), N));
}

}  // namespace

TEventRecord DefaultEvent() {
  TEventRecord record = BlankEventRecord();
  Put(record, &TEventRecord::MonthDigits, "01");
  Put(record, &TEventRecord::DayDigits, "01");
  Put(record, &TEventRecord::YearDigits, "2001");
  Put(record, &TEventRecord::Occasion, "ein Ende");
  Put(record, &TEventRecord::Name, "die Odyssee");
  return record;
}

TEventEditor::TEventEditor(MessageBoxService& boxes, WaitCursor& waitCursor)
    : boxes_(boxes), waitCursor_(waitCursor) {}

TEventEditor::~TEventEditor() = default;

std::string TEventEditor::EventPath() const {
  return JoinPath(workDir_, kEventFileName);
}

void TEventEditor::OpenEventFile() {
  eventFile_.OpenOrThrow(EventPath(), io_place::kEventOpen);
  filePosition_ = 0;
}

bool TEventEditor::Setup(EditorMode mode, std::string_view workDir) {
  mode_ = mode;
  workDir_ = std::string(workDir);
  lastSearchText_.fill('\0');
  searchText_.fill('\0');
  currentIndex_ = 1;
  changes_.Clear();
  dateField_.fill('\0');
  nameField_.fill('\0');
  eventField_.fill('\0');
  fieldTexts_ = {};
  modified_ = {};
  closed_ = false;
  fileRewritten_ = false;

  // Only a missing or an empty file is created anew; one that cannot be read is the fatal stop.
  const std::optional<std::string> bytes =
      ReadEventFileBytes(EventPath(), io_place::kEventOpen, EventFilePlaces{});
  if (!bytes || bytes->empty()) {
    const TEventRecord record = DefaultEvent();
    ReplaceEventFile(workDir_, EventRecordBytes(record));
    fileRewritten_ = true;
  } else if (!BringIntoRecordForm(*bytes)) {
    closed_ = true;
    return false;
  }
  OpenEventFile();
  ReadRecordAt(1);
  scrollHigh_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(
      eventFile_.RecordCount(), 1, std::numeric_limits<std::int32_t>::max()));
  thumb_ = 1;
  if (mode_ != EditorMode::New) {
    ShowRecord();
    SetFieldTexts();
  }
  return true;
}

bool TEventEditor::BringIntoRecordForm(std::string_view bytes) {
  std::string converted;
  if (HoldsUtf8Lines(bytes)) {
    // Read as Windows-1252, a UTF-8 line is cut at 80 bytes, not at 80 characters; the question
    // comes before anything is written, and No leaves the file for the user to convert.
    boxes_.Beep(BeepKind::Question);
    if (boxes_.Show(BoxOwner::Focus, kUtf8Question, kUtf8Caption, BoxButtons::YesNo) ==
        BoxAnswer::No) {
      return false;
    }
    ReplaceEventBackup(workDir_, EventBackup::Utf8, bytes);
    converted = ConvertUtf8Lines(bytes);
    bytes = converted;
    if (IsRegularEventBytes(bytes)) {
      ReplaceEventFile(workDir_, bytes);
      fileRewritten_ = true;
      return true;
    }
  }
  if (!IsRegularEventBytes(bytes)) {
    // Read as shifted 82-byte records, a file of other lines would be written back scrambled.
    Normalize(bytes);
  }
  return true;
}

void TEventEditor::NormalizeEventFile() {
  const std::optional<std::string> bytes =
      ReadEventFileBytes(EventPath(), io_place::kEventOpen, EventFilePlaces{});
  if (!bytes) {
    throw IoError(IoCode::FileNotFound, io_place::kEventOpen);
  }
  Normalize(*bytes);
}

void TEventEditor::Normalize(std::string_view bytes) {
  // What the records cannot hold is kept whole, and on disk, before EREIGNIS.DAT is replaced.
  const bool cuts = NormalizeDropsCharacters(bytes);
  if (cuts) {
    ReplaceEventBackup(workDir_, EventBackup::Cut, bytes);
  }
  std::vector<TEventRecord> records = NormalizeEventBytes(bytes);
  if (records.empty()) {
    records.push_back(DefaultEvent());  // nothing before a Ctrl-Z: as an empty file
  }
  const std::string normalized = EventRecordsBytes(records);
  ReplaceEventTemp(workDir_, normalized);
  ReplaceEventFile(workDir_, normalized);
  fileRewritten_ = true;
  if (cuts) {
    boxes_.Beep(BeepKind::Exclamation);
    boxes_.Show(BoxOwner::Focus, kCutText, kCutCaption, BoxButtons::Ok);
  }
}

void TEventEditor::ReadRecordAt(std::int32_t index) {
  currentRecord_ = eventFile_.ReadRecord(index - 1);
  filePosition_ = index;
}

std::string_view TEventEditor::FieldText(EditorField field) const {
  return fieldTexts_[static_cast<std::size_t>(field)];
}

void TEventEditor::EditField(EditorField field, std::string_view text) {
  if (mode_ == EditorMode::Delete || closed_) {
    return;
  }
  const auto i = static_cast<std::size_t>(field);
  fieldTexts_[i] = std::string(FieldPart(text));
  modified_[i] = true;
}

bool TEventEditor::IsModified(EditorField field) const {
  return modified_[static_cast<std::size_t>(field)];
}

void TEventEditor::SetFieldTexts() {
  fieldTexts_ = {std::string(BufferText(dateField_)), std::string(BufferText(nameField_)),
                 std::string(BufferText(eventField_))};
  modified_ = {};
}

bool TEventEditor::HoldsEdit() const {
  if (std::find(modified_.begin(), modified_.end(), true) == modified_.end()) {
    return false;
  }
  if (mode_ != EditorMode::New) {
    return true;
  }
  // A form touched and cleared again is no new event.
  return std::any_of(fieldTexts_.begin(), fieldTexts_.end(), [](const std::string& text) {
    return text.find_first_not_of(' ') != std::string::npos;
  });
}

bool TEventEditor::MoveEditToChanges(std::string_view errorCaption) {
  if (!HoldsEdit()) {
    return true;
  }
  if (ReadFields()) {
    AddChange(currentIndex_);
    return true;
  }
  boxes_.Beep(BeepKind::Exclamation);
  boxes_.Show(BoxOwner::Focus, kCorrectInput, errorCaption, BoxButtons::YesNo);
  return false;
}

std::int32_t TEventEditor::Clamped(std::int64_t position) const {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(position, 1, scrollHigh_));
}

EditorUpdate TEventEditor::ScrollMoved(ScrollAction action, std::int32_t position) {
  if (closed_) {
    return {.closed = true};
  }
  std::int64_t target = thumb_;
  switch (action) {
    case ScrollAction::LineUp:
      target -= kLineStep;
      break;
    case ScrollAction::LineDown:
      target += kLineStep;
      break;
    case ScrollAction::PageUp:
      target -= kPageStep;
      break;
    case ScrollAction::PageDown:
      target += kPageStep;
      break;
    case ScrollAction::Top:
      target = ScrollLow();
      break;
    case ScrollAction::Bottom:
      target = scrollHigh_;
      break;
    case ScrollAction::Thumb:
      target = position;
      break;
  }
  thumb_ = Clamped(target);

  if (!MoveEditToChanges(kScrollCheckCaption)) {
    // The text stays in the fields, still modified, so that the next step checks it again.
    thumb_ = Clamped(currentIndex_);
    return {.checkFailed = true};
  }
  if (closed_) {
    return {.closed = true};
  }

  std::int32_t index = thumb_;
  if (changes_.Newest(index) != nullptr) {
    FetchChange(index);  // reads nothing: the file stays where it was
    ShowRecord();
  } else if (mode_ != EditorMode::New) {
    ReadRecordAt(index);
    ShowRecord();
  } else {
    dateField_.fill('\0');
    nameField_.fill('\0');
    eventField_.fill('\0');
    index = changes_.Count() + 1;
    thumb_ = Clamped(index);
  }
  currentIndex_ = index;
  SetFieldTexts();
  return {.fieldsShown = true};
}

EditorUpdate TEventEditor::CommitChanges() {
  if (closed_) {
    return {.closed = true};
  }
  WaitScope wait(waitCursor_);
  if (HoldsEdit()) {
    if (!ReadFields()) {
      wait.Lift();
      boxes_.Beep(BeepKind::Exclamation);
      boxes_.Show(BoxOwner::Focus, kCorrectInput, kCommitCheckCaption, BoxButtons::YesNo);
      return {.checkFailed = true};
    }
    // Whether or not this entry fills the table, the commit follows at once.
    changes_.Append(currentIndex_, currentRecord_);
  }
  WriteCommit(wait);
  return {.closed = true};
}

void TEventEditor::WriteCommit(WaitScope& wait) {
  // Read again by name, not through the open file: the commit takes every record at the path as
  // it now stands, from the first, wherever scrolling or the search left the open file.
  std::optional<std::string> read =
      ReadEventFileBytes(EventPath(), io_place::kEventOpen, EventFilePlaces{});
  if (!read) {
    throw IoError(IoCode::FileNotFound, io_place::kEventOpen);
  }
  const auto count = static_cast<std::int64_t>(read->size() / kEventRecordSize);
  std::optional<std::int32_t> deleted;
  if (mode_ == EditorMode::Delete && currentIndex_ >= 1 && currentIndex_ <= count) {
    wait.Lift();
    boxes_.Beep(BeepKind::Question);
    const BoxAnswer answer =
        boxes_.Show(BoxOwner::Focus, kDeleteQuestion, kDeleteCaption, BoxButtons::YesNo);
    wait.Resume();
    if (answer != BoxAnswer::No) {
      deleted = currentIndex_;
    }
  }
  // The records stay bytes on their way to the sort.
  std::string records = ApplyChanges(std::move(*read), changes_, mode_, deleted);
  eventFile_.Close();
  changes_.Clear();
  StoreSortedEventBuffer(workDir_, records);
  fileRewritten_ = true;
  closed_ = true;
}

void TEventEditor::AddChange(std::int32_t key) {
  if (closed_) {
    return;
  }
  if (changes_.Append(key, currentRecord_)) {
    WaitScope wait(waitCursor_);
    WriteCommit(wait);
  }
}

void TEventEditor::FetchChange(std::int32_t key) {
  if (const TChangeEntry* entry = changes_.Newest(key)) {
    currentRecord_ = entry->Rec;
  }
}

bool TEventEditor::ReadFields() {
  auto load = [](const std::string& text, EditBuffer& buffer, bool isText) {
    buffer.fill(' ');
    PutText(buffer, text);
    if (isText) {
      BlankLineEnds(buffer);
    }
    TrimLeading(buffer);
  };
  load(fieldTexts_[static_cast<std::size_t>(EditorField::Date)], dateField_, false);
  const bool dateValid = ReadFieldDate(BufferText(dateField_), currentRecord_);
  load(fieldTexts_[static_cast<std::size_t>(EditorField::Name)], nameField_, true);
  load(fieldTexts_[static_cast<std::size_t>(EditorField::Event)], eventField_, true);
  PutFieldText(currentRecord_.Name, nameField_);
  PutFieldText(currentRecord_.Occasion, eventField_);
  // A record written from the fields is made of them alone.
  currentRecord_.Gap1 = currentRecord_.Gap2 = currentRecord_.Gap3 = currentRecord_.Gap4 = ' ';
  currentRecord_.LineEnd = {'\r', '\n'};
  return dateValid;
}

void TEventEditor::ShowRecord() {
  dateField_.fill('\0');
  nameField_.fill('\0');
  eventField_.fill('\0');
  const TEventRecord& r = currentRecord_;
  const std::string date = FieldDateText(r);
  std::memcpy(dateField_.data(), date.data(), date.size());
  std::memcpy(nameField_.data(), r.Name.data(), r.Name.size());
  std::memcpy(eventField_.data(), r.Occasion.data(), r.Occasion.size());
}

EditorUpdate TEventEditor::SearchEvents(const SearchPrompt& prompt) {
  if (closed_ || mode_ == EditorMode::New) {
    return {.closed = closed_};
  }
  // An edit is kept: checked and moved into the table before the search can show another record.
  if (!MoveEditToChanges(kScrollCheckCaption)) {
    return {.checkFailed = true};
  }
  if (closed_) {
    return {.closed = true};
  }
  modified_ = {};

  searchText_ = lastSearchText_;
  TrimLeading(searchText_);
  if (std::optional<std::string> typed = prompt(BufferText(searchText_))) {
    PutText(searchText_, *typed);
  }
  if (searchText_ != lastSearchText_) {
    eventFile_.Seek(0);
    filePosition_ = 0;
  }
  lastSearchText_ = searchText_;

  const std::string key = SearchKey(BufferText(searchText_));
  while (!eventFile_.AtEnd()) {
    const TEventRecord record = eventFile_.ReadNext();
    ++filePosition_;
    if (LineHoldsKey(EventRecordBytes(record), key)) {
      const auto number = static_cast<std::int32_t>(
          std::min<std::int64_t>(filePosition_, std::numeric_limits<std::int32_t>::max()));
      thumb_ = Clamped(number);
      currentRecord_ = record;
      FetchChange(number);  // a pending change is shown in its newest version
      ShowRecord();
      currentIndex_ = number;
      SetFieldTexts();
      return {.fieldsShown = true};
    }
  }
  boxes_.Beep(BeepKind::Exclamation);
  boxes_.Show(BoxOwner::Focus, kNotFound, kSearchCaption, BoxButtons::YesNo);
  return {};
}

}  // namespace jb
