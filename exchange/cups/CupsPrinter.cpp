#include "exchange/cups/CupsPrinter.h"

#include <cups/cups.h>

#include <cstring>
#include <utility>

#include "base/Cp1252.h"
#include "base/SharedLibrary.h"

namespace jb {
namespace {

// Job options for a queue with a driver. CUPS's text filter sets 10 characters per inch unless
// told otherwise: an event line of 82 characters would then need 8.2 in, which the margins of A4
// (8.27 in wide) or Letter (8.5 in) never leave, and every line would wrap. At 12 characters per
// inch the 82 columns take 6.83 in, which leaves 1.44 in on A4 and 1.67 in on Letter for the side
// margins. The longest page of the stream is a later one: the empty line that the CR LF after a
// form feed may leave at its top, "Seite n", the dash line, 56 events and "Fortsetzung...", 60
// lines (the first page has 57). At 7 lines per inch they take 8.57 in of A4's 11.69 in and
// Letter's 11 in, which leaves 3.12 in and 2.43 in for the top and bottom margins.
constexpr char kCharsPerInch[] = "12";
constexpr char kLinesPerInch[] = "7";

// A queue that asks for a password refuses the job instead: nothing of ours may wait on a
// terminal, and the program has no password to give.
const char* NoPassword(const char* /*prompt*/, http_t* /*http*/, const char* /*method*/,
                       const char* /*resource*/, void* /*userData*/) {
  return nullptr;
}

bool Succeeded(ipp_status_t status) {
  return status >= IPP_STATUS_OK && status <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

}  // namespace

// The libcups functions the printer calls, looked up in the library loaded at run time. The
// headers give only their types.
struct CupsPrinter::Cups {
  decltype(&cupsSetPasswordCB2) SetPasswordCB2 = nullptr;
  decltype(&cupsGetNamedDest) GetNamedDest = nullptr;
  decltype(&cupsFreeDests) FreeDests = nullptr;
  decltype(&cupsGetOption) GetOption = nullptr;
  decltype(&cupsAddOption) AddOption = nullptr;
  decltype(&cupsFreeOptions) FreeOptions = nullptr;
  decltype(&cupsCopyDestInfo) CopyDestInfo = nullptr;
  decltype(&cupsFreeDestInfo) FreeDestInfo = nullptr;
  decltype(&cupsCreateDestJob) CreateDestJob = nullptr;
  decltype(&cupsStartDestDocument) StartDestDocument = nullptr;
  decltype(&cupsWriteRequestData) WriteRequestData = nullptr;
  decltype(&cupsFinishDestDocument) FinishDestDocument = nullptr;
  decltype(&cupsCancelDestJob) CancelDestJob = nullptr;
  SharedLibrary library;

  // Null when the library cannot be loaded or lacks one of the functions.
  static std::unique_ptr<const Cups> Load(const std::string& name) {
    auto cups = std::make_unique<Cups>();
    // Never unloaded: libcups keeps per-thread state and its TLS libraries keep handlers, which
    // an unload would leave pointing nowhere.
    cups->library = SharedLibrary(name, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE,
                                  {
                                      {"cupsSetPasswordCB2", &cups->SetPasswordCB2},
                                      {"cupsGetNamedDest", &cups->GetNamedDest},
                                      {"cupsFreeDests", &cups->FreeDests},
                                      {"cupsGetOption", &cups->GetOption},
                                      {"cupsAddOption", &cups->AddOption},
                                      {"cupsFreeOptions", &cups->FreeOptions},
                                      {"cupsCopyDestInfo", &cups->CopyDestInfo},
                                      {"cupsFreeDestInfo", &cups->FreeDestInfo},
                                      {"cupsCreateDestJob", &cups->CreateDestJob},
                                      {"cupsStartDestDocument", &cups->StartDestDocument},
                                      {"cupsWriteRequestData", &cups->WriteRequestData},
                                      {"cupsFinishDestDocument", &cups->FinishDestDocument},
                                      {"cupsCancelDestJob", &cups->CancelDestJob},
                                  });
    return cups->library.IsOpen() ? std::move(cups) : nullptr;
  }
};

namespace {

// What libcups hands out, freed by libcups again on every way out of a print.
class DestFree {
 public:
  explicit DestFree(decltype(&cupsFreeDests) free) : free_(free) {}
  void operator()(cups_dest_t* dest) const { free_(1, dest); }

 private:
  decltype(&cupsFreeDests) free_;
};
using Dest = std::unique_ptr<cups_dest_t, DestFree>;

class DestInfoFree {
 public:
  explicit DestInfoFree(decltype(&cupsFreeDestInfo) free) : free_(free) {}
  void operator()(cups_dinfo_t* info) const { free_(info); }

 private:
  decltype(&cupsFreeDestInfo) free_;
};
using DestInfo = std::unique_ptr<cups_dinfo_t, DestInfoFree>;

class Options {
 public:
  Options(decltype(&cupsAddOption) add, decltype(&cupsFreeOptions) free) : add_(add), free_(free) {}
  ~Options() { free_(count_, list_); }
  Options(const Options&) = delete;
  Options& operator=(const Options&) = delete;
  void Add(const char* name, const char* value) { count_ = add_(name, value, count_, &list_); }
  int count() const { return count_; }
  cups_option_t* list() const { return list_; }

 private:
  decltype(&cupsAddOption) add_;
  decltype(&cupsFreeOptions) free_;
  int count_ = 0;
  cups_option_t* list_ = nullptr;
};

}  // namespace

CupsPrinter::CupsPrinter(std::string library) : library_(std::move(library)) {}

CupsPrinter::~CupsPrinter() = default;

bool CupsPrinter::Print(std::string_view stream) {
  if (!cups_)
    cups_ = Cups::Load(library_);
  if (!cups_)
    return false;
  const Cups& cups = *cups_;

  // The callback belongs to the calling thread in libcups, so it is set for every job.
  cups.SetPasswordCB2(&NoPassword, nullptr);
  const Dest dest(cups.GetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr), DestFree(cups.FreeDests));
  if (dest.get() == nullptr)
    return false;

  const char* makeAndModel =
      cups.GetOption("printer-make-and-model", dest.get()->num_options, dest.get()->options);
  const bool raw = makeAndModel != nullptr && std::strcmp(makeAndModel, kRawMakeAndModel) == 0;
  std::string text;
  std::string_view document = stream;
  const char* format = CUPS_FORMAT_RAW;
  Options options(cups.AddOption, cups.FreeOptions);
  if (!raw) {
    // A driver's filters read text as UTF-8; Windows-1252 bytes of 128 and above would print as
    // nothing or as garbage there.
    text = PrintStreamToUtf8(stream);
    document = text;
    format = CUPS_FORMAT_TEXT;
    options.Add("cpi", kCharsPerInch);
    options.Add("lpi", kLinesPerInch);
  }

  const DestInfo info(cups.CopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()),
                      DestInfoFree(cups.FreeDestInfo));
  if (info.get() == nullptr)
    return false;
  int job = 0;
  if (!Succeeded(cups.CreateDestJob(CUPS_HTTP_DEFAULT, dest.get(), info.get(), &job, kJobTitle,
                                    options.count(), options.list())) ||
      job <= 0)
    return false;

  bool sent = false;
  if (cups.StartDestDocument(CUPS_HTTP_DEFAULT, dest.get(), info.get(), job, kJobTitle, format, 0,
                             nullptr, 1) == HTTP_STATUS_CONTINUE) {
    const bool written = cups.WriteRequestData(CUPS_HTTP_DEFAULT, document.data(),
                                               document.size()) == HTTP_STATUS_CONTINUE;
    // Read the scheduler's answer in any case, so that the connection is ready for the next
    // request.
    const bool finished =
        Succeeded(cups.FinishDestDocument(CUPS_HTTP_DEFAULT, dest.get(), info.get()));
    sent = written && finished;
  }
  if (!sent) {
    // A job without its document would wait in the queue for good.
    cups.CancelDestJob(CUPS_HTTP_DEFAULT, dest.get(), job);
  }
  return sent;
}

std::string PrintStreamToUtf8(std::string_view stream) {
  return Cp1252ToUtf8(stream);
}

}  // namespace jb
