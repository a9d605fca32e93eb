/*
 * Runs the calendar export from the arguments to a finished result. Run holds the steps common to
 * both RunKalender overloads: parse, choose the directory, read the subscribed events, export,
 * then turn failures into messages. The overloads differ only in the toOut function they pass,
 * which either fills the result's text or writes to a descriptor; with --out it is not called at
 * all. The status starts as an error and changes only for the help text and at the very end, so
 * every other return reports a failure.
 */
#include "cli/Kalender.h"

#include <cstdint>
#include <functional>
#include <new>
#include <string_view>
#include <vector>

#include "base/Cp1252.h"
#include "base/FileBound.h"
#include "base/IoError.h"
#include "base/Paths.h"
#include "cli/CommandLine.h"
#include "cli/DataDirectory.h"
#include "cli/KalenderOptions.h"
#include "cli/TerminalText.h"
#include "exchange/ExchangeCommands.h"
#include "exchange/ical/CalendarCommands.h"
#include "subscription/ContactsStore.h"

namespace jb {

namespace {

// The file numbers of IoPlace that the export's failures name.
constexpr std::uint16_t kEventFilePlace = io_place::kEventOpen.file;
// Stands for the calendar being written, which is the --out file or, without that option, standard
// output. Run tells the two apart by options.out.
constexpr std::uint16_t kExchangeFilePlace = io_place::kExchangeCreate.file;

std::string Prefixed(std::string_view message) {
  return CommandMessage(kKalenderName, message);
}

// The summary of the export, one message for each of its lines: cron mails it as it stands.
std::string LeftOutMessages(const CalendarExportReport& report) {
  // The views below point into this string, so it has to live until the loop ends.
  const std::string text = CalendarExportSummary(report);
  std::string_view summary = text;
  std::string messages;
  while (!summary.empty()) {
    // Without a further line feed, end is npos and substr takes the whole rest; the break below
    // then ends the loop. "A", CR LF, CR LF, "B" gives two messages, as the blank line is skipped.
    const std::size_t end = summary.find('\n');
    std::string_view line = summary.substr(0, end);
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    if (!line.empty()) {
      messages += Prefixed(Cp1252ToUtf8(line, Utf8Controls::Replaced));
    }
    if (end == std::string_view::npos) {
      break;
    }
    summary.remove_prefix(end + 1);
  }
  return messages;
}

// As FinishCommand says it where the whole output could not be written.
constexpr std::string_view kStandardOutputFailure =
    "Standardausgabe: kann nicht geschrieben werden";

// The events of the address book the data directory follows, with KONTAKTE.DAT's time.
struct Subscribed {
  std::vector<SubscribedEvent> events;
  // Filled by SubscribedEvents through its reference parameter and passed on to the export
  // together with the events.
  std::int64_t stamp = 0;
};

// The command, with the calendar for standard output written by toOut into the result or its
// descriptor.
KalenderResult Run(
    const std::vector<std::string>& args,
    const std::function<CalendarExportReport(const std::string& dir, const Subscribed& subscribed,
                                             KalenderResult& result)>& toOut) {
  KalenderResult result;
  const ParsedKalenderArguments parsed = ParseKalenderArguments(args);
  if (!parsed.error.empty()) {
    result.err = UsageMessage(kKalenderName, parsed.error);
    return result;
  }
  const KalenderOptions& options = parsed.options;
  // Help is answered before a directory is looked for, so it works where no data can be found.
  if (options.help) {
    result.out = kKalenderHelp;
    result.status = kKalenderWritten;
    return result;
  }

  std::string error;
  // Goes first so that an unreadable event file is reported with its name and reason before any
  // export starts, and an existing --out file is left alone.
  const std::string dir = ChooseReadableDataDirectory(options.dir, error);
  if (!error.empty()) {
    result.err = Prefixed(error);
    return result;
  }
  const std::string eventPath = JoinPath(dir, kEventFileName);

  CalendarExportReport report;
  try {
    Subscribed subscribed;
    // Inside the try block, so that a failure while reading these events becomes a message like
    // one of the export itself.
    subscribed.events = SubscribedEvents(dir, subscribed.stamp);
    if (options.out) {
      report = ExportCalendar(dir, *options.out, subscribed.events, subscribed.stamp);
    } else {
      report = toOut(dir, subscribed, result);
    }
  } catch (const IoError& failure) {
    const std::uint16_t file = failure.Place().file;
    // Without --out there is no file name to give, so the message is the one FinishCommand uses
    // for the same failure.
    if (file == kExchangeFilePlace && !options.out) {
      result.err = Prefixed(kStandardOutputFailure);
      // Drops whatever was already put into out, so that main does not print part of a calendar
      // beside the error.
      result.out.clear();
      return result;
    }
    // The place number decides which path the message names. A failure at neither of the two known
    // places shows "?" instead of blaming the wrong file.
    const std::string place = file == kExchangeFilePlace && options.out ? *options.out
                              : file == kEventFilePlace                 ? eventPath
                                                                        : std::string("?");
    result.err = Prefixed(PrintableUtf8(place) + ": " + IoCodeReason(failure.Code()) + " (" +
                          FatalMessage(failure) + ")");
    result.out.clear();
    return result;
  } catch (const FileTooLarge& tooLarge) {
    result.err = Prefixed(PrintableUtf8(eventPath) + ": " + TooLargeReason(tooLarge.Size()));
    return result;
  } catch (const std::bad_alloc&) {
    result.err = Prefixed("der Arbeitsspeicher reicht nicht aus");
    result.out.clear();
    return result;
  }
  // The message dereferences options.out, so this result may come only from an export with --out;
  // a toOut function must not return it.
  if (report.result == ExportResult::ProgramFile) {
    result.err = Prefixed(PrintableUtf8(*options.out) + ": " + TerminalText(kProgramFileText) +
                          "; sie wird nicht überschrieben");
    return result;
  }

  // Events left out are a notice, not an error: with two of them and no --quiet, err has text
  // while the status still says written.
  if (!options.quiet && report.noFixedDay + report.malformedDate > 0) {
    result.err = LeftOutMessages(report);
  }
  result.status = kKalenderWritten;
  return result;
}

}  // namespace

KalenderResult RunKalender(const std::vector<std::string>& args) {
  return Run(args,
             [](const std::string& dir, const Subscribed& subscribed, KalenderResult& result) {
               // CalendarText returns the text and fills report by reference, so it has to run
               // before report is returned.
               CalendarExportReport report;
               result.out = CalendarText(dir, report, subscribed.events, subscribed.stamp);
               return report;
             });
}

// The result parameter is unnamed because the calendar goes straight to outFd. Only the help text
// can then appear in out.
KalenderResult RunKalender(const std::vector<std::string>& args, int outFd) {
  return Run(args, [outFd](const std::string& dir, const Subscribed& subscribed, KalenderResult&) {
    return WriteCalendar(dir, outFd, subscribed.events, subscribed.stamp);
  });
}

}  // namespace jb
