#include "base/SharedLibrary.h"

#include <utility>

namespace jb {

namespace {

// The loader's report of the last failure on this thread, or what to say when it has none.
std::string LoaderError(const char* fallback) {
  const char* text = ::dlerror();
  return text != nullptr ? text : fallback;
}

}  // namespace

SharedLibrary::SharedLibrary(const std::string& name, int flags,
                             std::initializer_list<LibrarySymbol> symbols) {
  for (const LibrarySymbol& symbol : symbols)
    symbol.Set(nullptr);
  ::dlerror();  // a failure of before would otherwise be reported as this one's
  handle_ = ::dlopen(name.c_str(), flags);
  if (handle_ == nullptr) {
    error_ = "cannot load " + name + ": " + LoaderError("no reason given");
    return;
  }
  for (const LibrarySymbol& symbol : symbols) {
    ::dlerror();
    void* address = ::dlsym(handle_, symbol.Name());
    if (address == nullptr) {
      // A symbol that is there with a null address is no function either.
      error_ = name + " has no function " + symbol.Name() + ": " + LoaderError("null address");
      for (const LibrarySymbol& filled : symbols)
        filled.Set(nullptr);
      Close();
      return;
    }
    symbol.Set(address);
  }
}

SharedLibrary::~SharedLibrary() {
  Close();
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
    error_ = std::move(other.error_);
  }
  return *this;
}

void SharedLibrary::Close() {
  if (handle_ != nullptr)
    ::dlclose(handle_);
  handle_ = nullptr;
}

}  // namespace jb
