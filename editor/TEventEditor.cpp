#include "editor/TEventEditor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "base/IoError.h"
#include "base/Paths.h"
#include "calendar/EventNormalize.h"
#include "calendar/EventSort.h"
#include "calendar/EventStore.h"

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

constexpr std::size_t kMaxFieldChars = std::tuple_size_v<FieldBuffer> - 1;

std::string_view BufferText(const FieldBuffer& buffer) {
  return {buffer.data(), ::strnlen(buffer.data(), buffer.size())};
}

// text up to its first NUL and at most 99 characters.
std::string_view FieldPart(std::string_view text) {
  return text.substr(0, std::min(text.find('\0'), kMaxFieldChars));
}

// The text and its NUL into buffer; what stands behind stays.
void PutText(FieldBuffer& buffer, std::string_view text) {
  text = FieldPart(text);
  std::memcpy(buffer.data(), text.data(), text.size());
  buffer[text.size()] = '\0';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsDateSeparator(char c) {
  return c == '.' || c == ' ';
}

struct FieldDate {
  int day = 0;
  int month = 0;
  int year = 0;
};

// Reads a run of at most maxDigits digits at text[at]; nothing when more digits follow.
std::optional<int> DigitRun(std::string_view text, std::size_t& at, std::size_t minDigits,
                            std::size_t maxDigits) {
  int value = 0;
  std::size_t count = 0;
  while (at < text.size() && IsDigit(text[at])) {
    if (++count > maxDigits) {
      return std::nullopt;
    }
    value = 10 * value + (text[at] - '0');
    ++at;
  }
  if (count < minDigits) {
    return std::nullopt;
  }
  return value;
}

// The date of a field text without leading blanks: a day and a month of one or two digits, each
// followed by a blank or a dot, then a year of at most four digits, or none (year 0) after the
// month; only blanks may follow. Each part is one run of digits, so that nothing typed is read as
// another date than it shows.
std::optional<FieldDate> ParseFieldDate(std::string_view text) {
  FieldDate date;
  std::size_t at = 0;
  const auto day = DigitRun(text, at, 1, 2);
  if (!day || at >= text.size() || !IsDateSeparator(text[at])) {
    return std::nullopt;
  }
  ++at;
  const auto month = DigitRun(text, at, 1, 2);
  if (!month) {
    return std::nullopt;
  }
  std::optional<int> year = 0;
  if (at < text.size()) {
    if (!IsDateSeparator(text[at])) {
      return std::nullopt;
    }
    ++at;
    year = DigitRun(text, at, 0, 4);
    if (!year || text.find_first_not_of(' ', at) != std::string_view::npos) {
      return std::nullopt;
    }
  }
  date.day = *day;
  date.month = *month;
  date.year = *year;
  if (date.day < 1 || date.day > 31 || date.month < 1 || date.month > 12) {
    return std::nullopt;
  }
  if (date.year >= 1 && date.year <= 99) {
    date.year += 1900;
  }
  return date;
}

template <std::size_t N>
void PutDigits(std::array<char, N>& out, int value) {
  for (std::size_t i = N; i-- > 0;) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// The characters that would end a line or the file for the text readers (CR, LF, Ctrl-Z).
bool EndsLineOrFile(char c) {
  return c == '\r' || c == '\n' || c == '\x1A';
}

// Those characters of a name or event text as blanks, before the trimming: at the start of the
// text they go with the blanks, so that the text starts in the field's first column.
void BlankLineEnds(FieldBuffer& text) {
  std::replace_if(text.begin(), text.end(), EndsLineOrFile, ' ');
}

// A field text into a record field: cut to its width, blanks behind. A NUL is a blank there, and
// so are the characters that would end a line or the file, so that a record written from the
// fields stays one line.
template <std::size_t N>
void PutFieldText(std::array<char, N>& out, const FieldBuffer& text) {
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

void TEventEditor::Setup(EditorMode mode, std::string_view workDir) {
  mode_ = mode;
  workDir_ = std::string(workDir);
  lastSearchText_.fill('\0');
  searchText_.fill('\0');
  currentIndex_ = 1;
  changeCount_ = 0;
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
  } else if (!IsRegularEventBytes(*bytes)) {
    // Read as shifted 82-byte records, a file of other lines would be written back scrambled.
    Normalize(*bytes);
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
  std::vector<TEventRecord> records = NormalizeEventBytes(bytes);
  if (records.empty()) {
    records.push_back(DefaultEvent());  // nothing before a Ctrl-Z: as an empty file
  }
  const std::string normalized = EventRecordsBytes(records);
  ReplaceEventTemp(workDir_, normalized);
  ReplaceEventFile(workDir_, normalized);
  fileRewritten_ = true;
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
  if (HasChange(index)) {
    FetchChange(index);  // reads nothing: the file stays where it was
    ShowRecord();
  } else if (mode_ != EditorMode::New) {
    ReadRecordAt(index);
    ShowRecord();
  } else {
    dateField_.fill('\0');
    nameField_.fill('\0');
    eventField_.fill('\0');
    index = changeCount_ + 1;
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
    AppendChange(currentIndex_);
  }
  WriteCommit(wait);
  return {.closed = true};
}

void TEventEditor::WriteCommit(WaitScope& wait) {
  // Reopened by name from its first record, as the old program's reset of the file did; only
  // whole records count. The records stay bytes on their way to the sort.
  std::optional<std::string> read =
      ReadEventFileBytes(EventPath(), io_place::kEventOpen, EventFilePlaces{});
  if (!read) {
    throw IoError(IoCode::FileNotFound, io_place::kEventOpen);
  }
  std::string records = std::move(*read);
  const auto count = static_cast<std::int64_t>(records.size() / kEventRecordSize);
  records.resize(static_cast<std::size_t>(count) * kEventRecordSize);
  auto at = [](std::int64_t number) {
    return static_cast<std::size_t>(number - 1) * kEventRecordSize;
  };

  if (mode_ != EditorMode::New) {
    // In the order of the table, so that the newest entry of a key wins.
    for (int k = 0; k < changeCount_; ++k) {
      const std::int32_t key = changes_[static_cast<std::size_t>(k)].Key;
      if (key >= 1 && key <= count) {
        records.replace(at(key), kEventRecordSize,
                        EventRecordBytes(changes_[static_cast<std::size_t>(k)].Rec));
      }
    }
  }
  if (mode_ == EditorMode::Delete && currentIndex_ >= 1 && currentIndex_ <= count) {
    wait.Lift();
    boxes_.Beep(BeepKind::Question);
    const BoxAnswer answer =
        boxes_.Show(BoxOwner::Focus, kDeleteQuestion, kDeleteCaption, BoxButtons::YesNo);
    wait.Resume();
    if (answer != BoxAnswer::No) {
      records.erase(at(currentIndex_), kEventRecordSize);
    }
  }
  if (mode_ == EditorMode::New) {
    // Each new event once, in its newest version, in the order of its number.
    for (int k = 1; k <= changeCount_; ++k) {
      if (const TChangeEntry* entry = NewestChange(k)) {
        records.append(EventRecordBytes(entry->Rec));
      }
    }
  }
  eventFile_.Close();
  changeCount_ = 0;
  StoreSortedEventBuffer(workDir_, records);
  fileRewritten_ = true;
  closed_ = true;
}

bool TEventEditor::AppendChange(std::int32_t key) {
  changes_[static_cast<std::size_t>(changeCount_)] = {key, currentRecord_};
  ++changeCount_;
  return changeCount_ == kChangeCapacity;
}

void TEventEditor::AddChange(std::int32_t key) {
  if (closed_) {
    return;
  }
  if (AppendChange(key)) {
    WaitScope wait(waitCursor_);
    WriteCommit(wait);
  }
}

const TChangeEntry* TEventEditor::NewestChange(std::int32_t key) const {
  for (int k = changeCount_; k-- > 0;) {
    if (changes_[static_cast<std::size_t>(k)].Key == key) {
      return &changes_[static_cast<std::size_t>(k)];
    }
  }
  return nullptr;
}

bool TEventEditor::HasChange(std::int32_t key) const {
  return NewestChange(key) != nullptr;
}

void TEventEditor::FetchChange(std::int32_t key) {
  if (const TChangeEntry* entry = NewestChange(key)) {
    currentRecord_ = entry->Rec;
  }
}

void TEventEditor::TrimLeading(FieldBuffer& text) {
  std::size_t blanks = 0;
  while (blanks < text.size() && text[blanks] == ' ') {
    ++blanks;
  }
  if (blanks > 0) {
    std::memmove(text.data(), text.data() + blanks, text.size() - blanks);
  }
}

bool TEventEditor::ReadFields() {
  auto load = [](const std::string& text, FieldBuffer& buffer, bool isText) {
    buffer.fill(' ');
    PutText(buffer, text);
    if (isText) {
      BlankLineEnds(buffer);
    }
    TrimLeading(buffer);
  };
  load(fieldTexts_[static_cast<std::size_t>(EditorField::Date)], dateField_, false);
  const std::optional<FieldDate> date = ParseFieldDate(BufferText(dateField_));
  if (date) {
    PutDigits(currentRecord_.DayDigits, date->day);
    PutDigits(currentRecord_.MonthDigits, date->month);
    PutDigits(currentRecord_.YearDigits, date->year);
  }
  load(fieldTexts_[static_cast<std::size_t>(EditorField::Name)], nameField_, true);
  load(fieldTexts_[static_cast<std::size_t>(EditorField::Event)], eventField_, true);
  PutFieldText(currentRecord_.Name, nameField_);
  PutFieldText(currentRecord_.Occasion, eventField_);
  // A record written from the fields is made of them alone.
  currentRecord_.Gap1 = currentRecord_.Gap2 = currentRecord_.Gap3 = currentRecord_.Gap4 = ' ';
  currentRecord_.LineEnd = {'\r', '\n'};
  return date.has_value();
}

void TEventEditor::ShowRecord() {
  dateField_.fill('\0');
  nameField_.fill('\0');
  eventField_.fill('\0');
  const TEventRecord& r = currentRecord_;
  const bool noYear = std::string_view(r.YearDigits.data(), r.YearDigits.size()) == "0000";
  const char date[] = {r.DayDigits[0],
                       r.DayDigits[1],
                       '.',
                       r.MonthDigits[0],
                       r.MonthDigits[1],
                       '.',
                       noYear ? ' ' : r.YearDigits[0],
                       noYear ? ' ' : r.YearDigits[1],
                       noYear ? ' ' : r.YearDigits[2],
                       noYear ? ' ' : r.YearDigits[3]};
  std::memcpy(dateField_.data(), date, sizeof date);
  std::memcpy(nameField_.data(), r.Name.data(), r.Name.size());
  std::memcpy(eventField_.data(), r.Occasion.data(), r.Occasion.size());
}

char TEventEditor::LowerChar(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if ((byte >= 'A' && byte <= 'Z') || byte == 196 || byte == 214 || byte == 220) {
    return static_cast<char>(byte + 32);
  }
  return c;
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

  std::string term(BufferText(searchText_));
  std::transform(term.begin(), term.end(), term.begin(), LowerChar);
  while (!eventFile_.AtEnd()) {
    const TEventRecord record = eventFile_.ReadNext();
    ++filePosition_;
    if (term.size() > kEventRecordSize) {
      continue;
    }
    const std::string_view line = EventRecordBytes(record);
    bool found = false;
    for (std::size_t at = 0; !found && at + term.size() <= line.size(); ++at) {
      found = std::equal(term.begin(), term.end(), line.begin() + static_cast<std::ptrdiff_t>(at),
                         [](char t, char c) { return t == LowerChar(c); });
    }
    if (found) {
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
