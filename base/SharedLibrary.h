#pragma once
// A shared library opened at run time, with the functions the caller needs looked up in it. The
// adapters load their third-party libraries this way (libcups, SDL) so that the program's start
// maps none of them.

#include <dlfcn.h>

#include <initializer_list>
#include <string>
#include <type_traits>

namespace jb {

// One function to look up: its symbol, and the function pointer that receives its address.
class LibrarySymbol {
 public:
  template <typename Function>
  requires std::is_function_v<Function> LibrarySymbol(const char* name, Function** slot)
      : name_(name), slot_(slot), assign_(&Assign<Function>) {}

  const char* Name() const { return name_; }
  // Stores address, or null, in the slot.
  void Set(void* address) const { assign_(slot_, address); }

 private:
  template <typename Function>
  static void Assign(void* slot, void* address) {
    *static_cast<Function**>(slot) = reinterpret_cast<Function*>(address);
  }

  const char* name_;
  void* slot_;
  void (*assign_)(void* slot, void* address);
};

class SharedLibrary {
 public:
  // Nothing open.
  SharedLibrary() = default;
  // Opens name with dlopen and flags (RTLD_LAZY, RTLD_NODELETE ...) and fills the slot of every
  // symbol. All or nothing: when the library cannot be opened or lacks one of the symbols, it is
  // closed again, every slot is null and Error says which library, which symbol and what the
  // dynamic loader reported.
  SharedLibrary(const std::string& name, int flags, std::initializer_list<LibrarySymbol> symbols);
  // Closes the library; one opened with RTLD_NODELETE stays mapped, and its functions callable.
  ~SharedLibrary();
  SharedLibrary(SharedLibrary&& other) noexcept;
  SharedLibrary& operator=(SharedLibrary&& other) noexcept;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  bool IsOpen() const { return handle_ != nullptr; }
  // Why the library is not open; empty when it is, or when nothing was opened.
  const std::string& Error() const { return error_; }

 private:
  void Close();

  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace jb
