#pragma once
// Text sinks that keep what is written in memory and can be told to fail: at the create, at the
// Nth write (counted from 1 over all sinks of the factory) or at the close.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/TextSink.h"

namespace jb::test {

class MemorySinks : public TextSinkFactory {
 public:
  struct File {
    std::string path;
    std::string bytes;  // only what was written before the close: a sink buffers nothing
    bool closed = false;
  };

  std::unique_ptr<TextSink> Create(const std::string& path) override {
    if (failCreate) {
      throw IoError(IoCode::AccessDenied, places.Create);
    }
    files.push_back({path, {}, false});
    return std::make_unique<Sink>(*this, files.size() - 1);
  }

  TextSinkPlaces places;
  bool failCreate = false;
  std::optional<int> failAtWrite;  // 1 = the first write fails
  bool failClose = false;
  int writes = 0;
  std::vector<File> files;

 private:
  class Sink : public TextSink {
   public:
    Sink(MemorySinks& owner, std::size_t index) : owner_(owner), index_(index) {}
    void Write(std::string_view bytes) override {
      ++owner_.writes;
      if (owner_.failAtWrite && owner_.writes == *owner_.failAtWrite) {
        throw IoError(IoCode::WriteError, owner_.places.Write);
      }
      owner_.files[index_].bytes.append(bytes);
    }
    void Close() override {
      if (owner_.failClose) {
        throw IoError(IoCode::WriteError, owner_.places.Close);
      }
      owner_.files[index_].closed = true;
    }

   private:
    MemorySinks& owner_;
    std::size_t index_;
  };
};

}  // namespace jb::test
