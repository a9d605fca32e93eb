#pragma once
// Buffered output of a text file. Tests substitute a sink that fails at the Nth write.

#include <memory>
#include <string>
#include <string_view>

#include "calendar/IoError.h"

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
  // Creates (truncating) path; throws IoError at the create place on failure.
  virtual std::unique_ptr<TextSink> Create(const std::string& path) = 0;
};

std::unique_ptr<TextSinkFactory> MakeFileSinkFactory();

}  // namespace jb
