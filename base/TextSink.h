#pragma once
// Buffered output of a text file. Tests make it fail underneath, at its system calls
// (base/SysCalls.h).

#include <memory>
#include <string>
#include <string_view>

#include "base/IoError.h"

namespace jb {

class TextSink {
 public:
  virtual ~TextSink() = default;
  // Each throws IoError when the operation fails.
  virtual void Write(std::string_view bytes) = 0;
  virtual void Close() = 0;
};

class TextSinkFactory {
 public:
  virtual ~TextSinkFactory() = default;
  // Creates path, or opens it to be written anew from its start: the sink's Close cuts what is
  // left of a longer old file. Anything but a regular file cannot be created. Throws IoError at
  // the create place on failure.
  virtual std::unique_ptr<TextSink> Create(const std::string& path) = 0;
};

// The places that name a text file's operations in a fatal stop.
struct TextSinkPlaces {
  IoPlace create = io_place::kAnnounceCreate;
  IoPlace write = io_place::kAnnounceWrite;
  IoPlace close = io_place::kAnnounceClose;
};

// Real files, written through a buffer; a sink dropped without Close loses what is still
// buffered, as a program ended by a fatal stop does.
std::unique_ptr<TextSinkFactory> MakeFileSinkFactory(TextSinkPlaces places = {});

}  // namespace jb
