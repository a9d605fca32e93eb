#pragma once
// Failures of file operations that the program cannot go on from. The core throws IoError at the
// failing operation; the shell catches it at the edge of each user action and hands it to
// FatalStop, the one function that shows "Runtime error ..." and ends the program.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace jb {

class MessageBoxService;
class ProcessExit;

// Error numbers shown to the user and used as the exit code.
enum class IoCode : int {
  FileNotFound = 2,
  PathNotFound = 3,
  AccessDenied = 5,
  ReadError = 100,  // also a record file that ends in an incomplete record
  WriteError = 101,
  FileNotOpen = 103,
  NotOpenForInput = 104,
  NotOpenForOutput = 105,
};

// The failing place, shown as "segment:offset". The high word names the file, the low word the
// operation on it. This is the one table of them:
//
//   0001 ANSAGE.TXT     0001 create   0002 write   0003 close   0004 open for reading
//                       0005 read
//   0002 EREIGNIS.DAT   0001 open     0002 read    0003 close   0004 size
//                       replaced whole: 0005 create  0006 write  0007 mode  0008 flush
//                       0009 close  000A replace
//   0003 OPTIONS.DAT    0001 open     0002 read    0003 close   0004 create   0005 write
//                       0006 flush    0007 replace  0008 mode   0009 truncate
//   0004 EREIGNIS.TMP   0001 create   0002 write   0003 close   0004 open   0005 read
//                       0006 flush    0007 replace  0008 size    0009 mode
//   0005 exchange file  0001 create   0002 write   0003 close   0004 open   0005 read
//                       0006 flush; replaced whole through a scratch file, each step where the
//                       same step on the file itself stops, and the mode and the rename at 0002
//   0006 printer        0001 open     0002 write   0003 close
//   0007 autostart entry replaced whole: 0001 create  0002 write  0003 mode  0004 flush
//                       0005 close  0006 replace (never a fatal stop: a box says what failed)
//   0008 EREIGNIS.BAK   replaced whole: 0001 create  0002 write  0003 mode  0004 flush
//                       0005 close  0006 replace
//   0009 EREIGNIS.UTF8.BAK  the same
//   000A KONTAKTE.DAT   replaced whole: 0001 create  0002 write  0003 mode  0004 flush
//                       0005 close  0006 replace
//   000B KONTAKTE.INI   the same
//                       (never a fatal stop: a check that cannot write them fails in words)
//
// ANSAGE.TXT is written over from its start and cut to its new length as it is closed; a failing
// cut stops at 0003 close, since it is the last step of finishing the file, after every write.
// OPTIONS.DAT is replaced whole through a scratch file (0004 to 0008 and 0003 for the scratch
// file's close); only where its directory cannot be written is the file itself written where it
// stands: 0001 open, 0005 write, 0009 truncate, 0006 flush, 0003 close.
struct IoPlace {
  std::uint16_t file = 0;
  std::uint16_t operation = 0;

  friend bool operator==(const IoPlace&, const IoPlace&) = default;
};

namespace io_place {
inline constexpr IoPlace kAnnounceCreate{1, 1};
inline constexpr IoPlace kAnnounceWrite{1, 2};
inline constexpr IoPlace kAnnounceClose{1, 3};
inline constexpr IoPlace kAnnounceOpenRead{1, 4};
inline constexpr IoPlace kAnnounceRead{1, 5};
inline constexpr IoPlace kEventOpen{2, 1};
inline constexpr IoPlace kEventRead{2, 2};
inline constexpr IoPlace kEventClose{2, 3};
inline constexpr IoPlace kEventSize{2, 4};
inline constexpr IoPlace kEventReplaceCreate{2, 5};
inline constexpr IoPlace kEventReplaceWrite{2, 6};
inline constexpr IoPlace kEventReplaceMode{2, 7};
inline constexpr IoPlace kEventReplaceFlush{2, 8};
inline constexpr IoPlace kEventReplaceClose{2, 9};
inline constexpr IoPlace kEventReplace{2, 10};
inline constexpr IoPlace kOptionsOpen{3, 1};
inline constexpr IoPlace kOptionsRead{3, 2};
inline constexpr IoPlace kOptionsClose{3, 3};
inline constexpr IoPlace kOptionsCreate{3, 4};
inline constexpr IoPlace kOptionsWrite{3, 5};
inline constexpr IoPlace kOptionsFlush{3, 6};
inline constexpr IoPlace kOptionsReplace{3, 7};
inline constexpr IoPlace kOptionsMode{3, 8};
inline constexpr IoPlace kOptionsTruncate{3, 9};
inline constexpr IoPlace kTempCreate{4, 1};
inline constexpr IoPlace kTempWrite{4, 2};
inline constexpr IoPlace kTempClose{4, 3};
inline constexpr IoPlace kTempOpen{4, 4};
inline constexpr IoPlace kTempRead{4, 5};
inline constexpr IoPlace kTempFlush{4, 6};
inline constexpr IoPlace kTempReplace{4, 7};
inline constexpr IoPlace kTempSize{4, 8};
inline constexpr IoPlace kTempMode{4, 9};
inline constexpr IoPlace kExchangeCreate{5, 1};
inline constexpr IoPlace kExchangeWrite{5, 2};
inline constexpr IoPlace kExchangeClose{5, 3};
inline constexpr IoPlace kExchangeOpen{5, 4};
inline constexpr IoPlace kExchangeRead{5, 5};
inline constexpr IoPlace kExchangeFlush{5, 6};
inline constexpr IoPlace kPrinterOpen{6, 1};
inline constexpr IoPlace kPrinterWrite{6, 2};
inline constexpr IoPlace kPrinterClose{6, 3};
inline constexpr IoPlace kAutostartCreate{7, 1};
inline constexpr IoPlace kAutostartWrite{7, 2};
inline constexpr IoPlace kAutostartMode{7, 3};
inline constexpr IoPlace kAutostartFlush{7, 4};
inline constexpr IoPlace kAutostartClose{7, 5};
inline constexpr IoPlace kAutostartReplace{7, 6};
inline constexpr IoPlace kBackupCreate{8, 1};
inline constexpr IoPlace kBackupWrite{8, 2};
inline constexpr IoPlace kBackupMode{8, 3};
inline constexpr IoPlace kBackupFlush{8, 4};
inline constexpr IoPlace kBackupClose{8, 5};
inline constexpr IoPlace kBackupReplace{8, 6};
inline constexpr IoPlace kUtf8BackupCreate{9, 1};
inline constexpr IoPlace kUtf8BackupWrite{9, 2};
inline constexpr IoPlace kUtf8BackupMode{9, 3};
inline constexpr IoPlace kUtf8BackupFlush{9, 4};
inline constexpr IoPlace kUtf8BackupClose{9, 5};
inline constexpr IoPlace kUtf8BackupReplace{9, 6};
inline constexpr IoPlace kContactsCreate{10, 1};
inline constexpr IoPlace kContactsWrite{10, 2};
inline constexpr IoPlace kContactsMode{10, 3};
inline constexpr IoPlace kContactsFlush{10, 4};
inline constexpr IoPlace kContactsClose{10, 5};
inline constexpr IoPlace kContactsReplace{10, 6};
inline constexpr IoPlace kContactsSettingsCreate{11, 1};
inline constexpr IoPlace kContactsSettingsWrite{11, 2};
inline constexpr IoPlace kContactsSettingsMode{11, 3};
inline constexpr IoPlace kContactsSettingsFlush{11, 4};
inline constexpr IoPlace kContactsSettingsClose{11, 5};
inline constexpr IoPlace kContactsSettingsReplace{11, 6};
}  // namespace io_place

class IoError : public std::runtime_error {
 public:
  IoError(IoCode code, IoPlace place);
  IoCode Code() const { return code_; }
  IoPlace Place() const { return place_; }

 private:
  IoCode code_;
  IoPlace place_;
};

// Maps an errno value of a failed operation onto the program's error numbers; fallback is the
// number to use for errors that are none of "not found", "path not found" or "access denied"
// (ReadError for reads, WriteError for writes).
IoCode IoCodeFromErrno(int err, IoCode fallback);

// Throws IoError for the errno of a failed operation.
[[noreturn]] void ThrowIoError(int err, IoCode fallback, IoPlace place);

// "Runtime error 5 at 0001:0001."
std::string FatalMessage(const IoError& error);

// The fatal input/output stop: the stop box with FatalMessage, then the exit with the error
// number. Nothing is cleaned up or saved on this path.
[[noreturn]] void FatalStop(const IoError& error, MessageBoxService& boxes, ProcessExit& exit);

}  // namespace jb
