#include "announce/Announcer.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/FileBound.h"
#include "base/IoError.h"
#include "base/Paths.h"
#include "base/TextLineReader.h"
#include "calendar/EventEncoding.h"
#include "calendar/EventRecord.h"
#include "calendar/EventText.h"

namespace jb {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Texts are Windows-1252 bytes: 0xE4 is the a umlaut of "März".
constexpr std::array<std::string_view, 13> kMonthNames = {
    "",     "Januar", "Februar",   "M\xE4rz", "April",    "Mai",     "Juni",
    "Juli", "August", "September", "Oktober", "November", "Dezember"};
constexpr std::array<std::string_view, 7> kDayNames = {
    "Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Sonnabend"};

template <std::size_t N>
std::string_view View(const std::array<char, N>& field) {
  return {field.data(), N};
}

template <std::size_t N>
const std::string& Entry(const std::array<std::string, N>& table, int index) {
  static const std::string kNone;
  return index >= 0 && static_cast<std::size_t>(index) < N ? table[static_cast<std::size_t>(index)]
                                                           : kNone;
}

template <std::size_t N>
void FillField(std::array<char, N>& field, std::string_view blank) {
  for (std::size_t i = 0; i < N; ++i) {
    field[i] = i < blank.size() ? blank[i] : ' ';
  }
}

// Right-aligned in two characters; wider numbers take the room they need.
std::string Aligned2(int value) {
  std::string text = std::to_string(value);
  if (text.size() < 2) {
    text.insert(0, 2 - text.size(), ' ');
  }
  return text;
}

std::string DayWord(int day) {
  switch (day) {
    case 1:
      return "erste ";
    case 3:
      return "dritte ";
    default:
      return std::to_string(day) + "te ";
  }
}

// The anniversary in words or figures, from the year columns as typed, counted to the year of the
// day announced: the digits are taken by their character codes in 16-bit arithmetic that wraps,
// so a blank counts as -16 and a letter is no error.
std::string Ordinal(const std::array<char, 4>& yearDigits, std::int16_t year) {
  const std::string_view digits = View(yearDigits);
  int value = 0;
  for (char c : digits) {
    value = value * 10 + (static_cast<unsigned char>(c) - '0');
  }
  const auto age = static_cast<std::int16_t>(year - static_cast<std::int16_t>(value));
  if (digits == "0000" || digits == "    " || age == 0) {
    return {};
  }
  if (age == 1) {
    return "ersten ";
  }
  if (age == 3) {
    return "dritten ";
  }
  return std::to_string(age) + (age % 100 > 20 ? "sten " : "ten ");
}

}  // namespace

void FillNameTables(AnnounceState& state) {
  for (std::size_t i = 0; i < kMonthNames.size(); ++i) {
    state.MonthNames[i] = kMonthNames[i];
  }
  for (std::size_t i = 0; i < kDayNames.size(); ++i) {
    state.DayNames[i] = kDayNames[i];
  }
  state.BlankDate.assign(2, ' ');
  state.BlankYear.assign(4, ' ');
  state.BlankEvent.assign(32, ' ');
  state.BlankName.assign(36, ' ');
}

Announcer::Announcer(AnnounceState& state, Clock& clock, MelodyRequest& melodies,
                     MessageBoxService& boxes, std::unique_ptr<TextSinkFactory> sinks)
    : state_(state),
      clock_(clock),
      melodies_(melodies),
      boxes_(boxes),
      sinks_(sinks ? std::move(sinks) : MakeFileSinkFactory()) {}

Announcer::~Announcer() = default;

TextSink& Announcer::Announce() {
  if (!announce_) {
    throw IoError(IoCode::FileNotOpen, io_place::kAnnounceWrite);
  }
  return *announce_;
}

void Announcer::WriteHeader() {
  const TDateStamp& now = state_.Now;
  state_.Greeting = now.Hour <= 11 ? "Guten Morgen" : now.Hour <= 17 ? "Guten Tag" : "Guten Abend";

  // A refresh that stopped half-way left its file open; what it buffered is dropped with it.
  announce_.reset();
  announce_ = sinks_->Create(JoinPath(state_.WorkDir, kAnnounceFileName));

  std::string date = state_.Greeting;
  date += ", heute ist ";
  date += Entry(state_.DayNames, now.DayOfWeek);
  date += ", der ";
  date += DayWord(now.Day);
  date += Entry(state_.MonthNames, now.Month);
  date += ' ';
  date += std::to_string(now.Year);
  date += '.';
  date += kLineEnd;
  announce_->Write(date);

  std::string time = "Es ist jetzt ";
  time += now.Hour == 1 ? std::string("ein") : std::to_string(now.Hour);
  time += " Uhr ";
  if (now.Minute != 0) {
    time += std::to_string(now.Minute);
  }
  time += '.';
  time += kLineEnd;
  announce_->Write(time);

  announce_->Write(kLineEnd);
}

namespace {

// KONTAKTE.DAT opened for the scan; false where it is missing, cannot be read or lies beyond the
// bound. It is the program's own copy of an address book, rebuilt at the next check: nothing of it
// is ever worth a box or a stop.
bool OpenContacts(TextLineReader& contacts, const std::string& path) {
  try {
    if (!contacts.Open(path)) {
      return false;
    }
    if (WithinFileBound(contacts.Size())) {
      return true;
    }
    contacts.Close();
  } catch (const IoError&) {
  }
  return false;
}

}  // namespace

template <typename Wanted>
bool Announcer::AnnounceIfNear(const TEventRecord& line, std::size_t read, Wanted&& wanted) {
  TDateStamp event;
  ParseEventDate(line, event, state_.Now);
  const std::int16_t d = DayDifference(event, state_.Now, state_.AlarmDays);
  if (!IsWithinAlarm(d, state_.AlarmDays) || !wanted()) {
    return false;
  }
  // A difference wrapped across the turn of the year names a day of the next or the previous
  // year, and the anniversary is that year's.
  const auto unwrapped = static_cast<std::int16_t>(DayOfYear(event) - DayOfYear(state_.Now));
  const std::int16_t yearShift = d > unwrapped ? 1 : d < unwrapped ? -1 : 0;
  WriteEventSentence(line.Name, line.Occasion, line.YearDigits, d, yearShift);
  if (eventReport_ != nullptr) {
    eventReport_->AnnouncedEvent({reinterpret_cast<const char*>(&line), read}, d, state_.Now,
                                 sentence_);
  }
  GetNow(clock_, state_.Now);
  return true;
}

void Announcer::ScanEvents() {
  Announce();  // no scan without the announcement that WriteHeader began

  // Opened before EREIGNIS.DAT is read, so that the lines announced from it are kept for the
  // comparison only where there is something to compare them with. Its failures are passed over,
  // so the places it would name are never shown.
  TextLineReader contacts(io_place::kEventRead, io_place::kEventClose);
  const bool withContacts = OpenContacts(contacts, JoinPath(state_.WorkDir, kContactsFileName));
  announcedLines_.clear();

  // Columns behind the end of a short line read as blanks.
  TEventRecord blank = BlankEventRecord();
  FillField(blank.MonthDigits, state_.BlankDate);
  FillField(blank.DayDigits, state_.BlankDate);
  FillField(blank.YearDigits, state_.BlankYear);
  FillField(blank.Occasion, state_.BlankEvent);
  FillField(blank.Name, state_.BlankName);

  TextLineReader events(io_place::kEventRead, io_place::kEventClose);
  // A missing or unreadable EREIGNIS.DAT adds nothing to the announcement, and neither does one
  // beyond the bound.
  const bool opened = events.Open(JoinPath(state_.WorkDir, kEventFileName));
  if (opened && !WithinFileBound(events.Size())) {
    const std::int64_t size = events.Size();
    events.Close();
    if (oversizeReport_ != nullptr) {
      oversizeReport_->OversizeFile(size);
    }
  } else if (opened) {
    TEventRecord line = blank;
    char* const columns = reinterpret_cast<char*>(&line);
    const char* const blankColumns = reinterpret_cast<const char*>(&blank);
    std::size_t number = 0;
    for (;;) {
      if (events.AtEnd()) {
        break;
      }
      bool control = false;
      const std::size_t read = events.ReadLine(columns, kEventLineWidth, control);
      ++number;
      // The line covers its own columns; only those behind a short line are blanked again, which
      // also spares reading back a record just written over.
      std::memcpy(columns + read, blankColumns + read, kEventLineWidth - read);
      // Only a line with a byte below 32 can draw a warning; the reader saw them as it read.
      if (control) {
        if (controlReport_ != nullptr) {
          controlReport_->ControlLine(number, {columns, read});
        } else {
          CheckEventLine({columns, read}, boxes_, warnedLines_);
        }
      }
      // A line read to its full width may go on beyond it, cut in the middle of a character.
      if (utf8Report_ != nullptr && IsUtf8Line({columns, read}, read == kEventLineWidth)) {
        utf8Report_->Utf8Line(number, {columns, read});
      }
      if (AnnounceIfNear(line, read, [] { return true; }) && withContacts) {
        announcedLines_.emplace_back();
        std::memcpy(announcedLines_.back().data(), columns, kEventLineWidth);
      }
    }
    events.Close();
  }

  if (withContacts) {
    ScanContacts(contacts, blank);
  }

  std::unique_ptr<TextSink> finished = std::move(announce_);
  finished->Close();
}

void Announcer::ScanContacts(TextLineReader& contacts, const TEventRecord& blank) {
  TEventRecord line = blank;
  char* const columns = reinterpret_cast<char*>(&line);
  const char* const blankColumns = reinterpret_cast<const char*>(&blank);
  // Where the address book holds an event of EREIGNIS.DAT as well, the user hears it once.
  const auto notAnnouncedYet = [&] {
    return std::none_of(announcedLines_.begin(), announcedLines_.end(), [&](const auto& announced) {
      return std::memcmp(announced.data(), columns, kEventLineWidth) == 0;
    });
  };
  for (;;) {
    std::size_t read = 0;
    // Only the reading is passed over when it fails: a failure to write the announcement stops
    // the scan as it does for EREIGNIS.DAT.
    try {
      if (contacts.AtEnd()) {
        break;
      }
      read = contacts.ReadLine(columns, kEventLineWidth);
    } catch (const IoError&) {
      break;
    }
    std::memcpy(columns + read, blankColumns + read, kEventLineWidth - read);
    AnnounceIfNear(line, read, notAnnouncedYet);
  }
  try {
    contacts.Close();
  } catch (const IoError&) {
  }
}

void Announcer::Refresh() {
  // Read here and not only after announced events, so that a window left open past midnight or
  // for hours announces the day and time it is now.
  GetNow(clock_, state_.Now);
  WriteHeader();
  ScanEvents();
}

void Announcer::WriteEventSentence(const std::array<char, 36>& name,
                                   const std::array<char, 32>& occasion,
                                   const std::array<char, 4>& yearDigits, std::int16_t d,
                                   std::int16_t yearShift) {
  TextSink& announce = Announce();
  state_.EventPending = true;

  const std::string subject = TrimName(View(name));
  announce.Write(subject);
  sentence_ = subject;
  const bool plural = IsPlural(subject);

  std::string phrase;
  std::optional<std::uint8_t> melody;
  if (d == 1) {
    phrase = plural ? " haben morgen " : " hat morgen ";
    melody = 7;
  } else if (d >= 2) {
    phrase = (plural ? " haben in " : " hat in ") + Aligned2(d) + " Tagen ";
    melody = 6;
  } else if (d == 0) {
    phrase = plural ? " haben heute " : " hat heute ";
  } else if (d == -1) {
    phrase = plural ? " hatten gestern " : " hatte gestern ";
    melody = 7;
  } else {
    phrase = (plural ? " hatten vor " : " hatte vor ") + Aligned2(static_cast<std::int16_t>(-d)) +
             " Tagen ";
    melody = 6;
  }
  announce.Write(phrase);
  sentence_ += phrase;
  if (melody) {
    melodies_.PlayMelody(*melody);
  }

  const std::string ordinal =
      Ordinal(yearDigits, static_cast<std::int16_t>(state_.Now.Year + yearShift));
  announce.Write(ordinal);
  const std::string event = NormalizeEvent(View(occasion));
  announce.Write(event + "." + std::string(kLineEnd));
  sentence_ += ordinal;
  sentence_ += event;
  sentence_ += '.';
  if (d == 0) {
    melodies_.PlayMelody(event == "Geburtstag" ? 4 : 0);
  }
  announce.Write(kLineEnd);
}

}  // namespace jb
