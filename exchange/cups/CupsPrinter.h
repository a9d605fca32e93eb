#pragma once
// The printer on CUPS: each printed list becomes one job on the user's default destination, the
// one every CUPS client picks (PRINTER, LPDEST, the user's lpoptions, then the scheduler's
// default). libcups is loaded only when the first list is printed, so that the program's start
// does not map it and the libraries it brings (GnuTLS, Kerberos, Avahi ...).

#include <memory>
#include <string>
#include <string_view>

#include "base/Platform.h"

namespace jb {

class CupsPrinter : public Printer {
 public:
  // The library loaded at the first print, by the name the dynamic loader looks up.
  static constexpr char kLibrary[] = "libcups.so.2";
  // The job's title and its document's name, as the queue shows them.
  static constexpr char kJobTitle[] = "Jahresbote";
  // What CUPS reports as the make and model of a queue without a driver, which gets the bytes
  // exactly as stored.
  static constexpr char kRawMakeAndModel[] = "Local Raw Printer";

  CupsPrinter() : CupsPrinter(kLibrary) {}
  // Loads libcups from library instead; a library that cannot be loaded, or that lacks one of the
  // functions used, means that no printer can be reached.
  explicit CupsPrinter(std::string library);
  ~CupsPrinter() override;
  CupsPrinter(const CupsPrinter&) = delete;
  CupsPrinter& operator=(const CupsPrinter&) = delete;

  // One job on the default destination. Never asks for a password: a queue that wants one
  // refuses the job.
  bool Print(std::string_view stream) override;

 private:
  struct Cups;

  std::string library_;
  // Loaded at the first print that finds the library; stays for the next ones.
  std::unique_ptr<const Cups> cups_;
};

// The stream as the UTF-8 text that a queue with a driver gets: every Windows-1252 byte becomes
// its character, and CR, LF and form feeds stay as they are.
std::string PrintStreamToUtf8(std::string_view stream);

}  // namespace jb
