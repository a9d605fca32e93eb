/*
 * Runs PrintEventList on a directory holding an EREIGNIS.DAT, or none, and checks what reaches a
 * recording printer, what is returned and what is left on disk. Each test writes the file first,
 * makes the call, then compares the whole print job with one built by ListOf. The file must come
 * out unchanged whether the job succeeds or the printer refuses it.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/IoError.h"
#include "exchange/ExchangeCommands.h"
#include "exchange/PrintList.h"
#include "tests/exchange/ExchangeFixture.h"
#include "tests/fakes/EventLine.h"
#include "tests/fakes/EventRecords.h"
#include "tests/fakes/ExpectIoError.h"
#include "tests/fakes/FailingCalls.h"
#include "tests/fakes/RecordingPrinter.h"

namespace jb {
namespace {

using test::EventLine;
using test::ExpectIoError;

const std::string kOma = EventLine("12", "24", "0000", "Heiligabend", "Oma und Opa");
const std::string kMax = EventLine("03", "07", "1955", "Geburtstag", "Max");
const std::string kDashes =
    std::string(10, '-') + "  " + std::string(36, '-') + "  " + std::string(32, '-') + "\r\n";
// The stored year 0000 prints as four blanks, which with the gap of two gives the six blanks after
// "24.12.". The name is filled to 36 (11 + 25) and the occasion to 32 (11 + 21).
const std::string kOmaLine =
    "24.12.      Oma und Opa" + std::string(25, ' ') + "  Heiligabend" + std::string(21, ' ');
const std::string kMaxLine =
    "07.03.1955  Max" + std::string(33, ' ') + "  Geburtstag" + std::string(22, ' ');

// Holds only for a list that ends on its first page; there is no page break in it.
std::string ListOf(const std::vector<std::string>& lines) {
  std::string stream = "Seite 1\r\n" + kDashes;
  for (const std::string& line : lines) {
    stream += line + "\r\n";
  }
  return stream + "*** Ende der Liste ***\r\n\f\r\n";
}

class PrintEventListTest : public test::ExchangeFixture {
 protected:
  test::RecordingPrinter printer;
};

TEST_F(PrintEventListTest, PrintsTheEventsInFileOrderAsOneJob) {
  dir.Write("EREIGNIS.DAT", kOma + kMax);
  EXPECT_TRUE(PrintEventList(dir.Path(), printer));
  EXPECT_EQ(printer.printed, std::vector<std::string>{ListOf({kOmaLine, kMaxLine})});
}

TEST_F(PrintEventListTest, AMissingEventFilePrintsTheEmptyList) {
  EXPECT_TRUE(PrintEventList(dir.Path(), printer));
  EXPECT_EQ(printer.printed, std::vector<std::string>{ListOf({})});
  EXPECT_FALSE(Exists("EREIGNIS.DAT"));
}

TEST_F(PrintEventListTest, AnIrregularEventFileIsPrintedAsItsLinesAndLeftAlone) {
  // The first record is cut short and ends in a lone CR, the second lacks its last two bytes, yet
  // both must print as full lines.
  const std::string irregular = kMax.substr(0, 47) + "\r" + kOma.substr(0, 80);
  dir.Write("EREIGNIS.DAT", irregular);
  EXPECT_TRUE(PrintEventList(dir.Path(), printer));
  EXPECT_EQ(printer.printed, std::vector<std::string>{ListOf({kMaxLine, kOmaLine})});
  EXPECT_EQ(dir.Read("EREIGNIS.DAT"), irregular);
  EXPECT_FALSE(Exists("EREIGNIS.TMP"));
}

TEST_F(PrintEventListTest, APrinterOutOfReachIsReportedAndNothingElseChanges) {
  dir.Write("EREIGNIS.DAT", kMax);
  printer.refuse = true;
  EXPECT_FALSE(PrintEventList(dir.Path(), printer));
  // One attempt only: a refusal is not tried again.
  EXPECT_EQ(printer.calls, 1);
  EXPECT_EQ(dir.Read("EREIGNIS.DAT"), kMax);
}

TEST_F(PrintEventListTest, AReadFailureIsTheFatalStopBeforeAnyJob) {
  dir.Write("EREIGNIS.DAT", kOma + kMax);
  ExpectIoError(
      [&] {
        // Lives inside the lambda, so the failing read ends when the lambda is left.
        test::FailingCalls failing(sys::Call::Read, 1, EIO, "EREIGNIS.DAT");
        PrintEventList(dir.Path(), printer);
      },
      IoCode::ReadError, io_place::kEventRead);
  // The file is read before the printer is called, so a failed read leaves no partial job.
  EXPECT_EQ(printer.calls, 0);
}

}  // namespace
}  // namespace jb
