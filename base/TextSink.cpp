#include "base/TextSink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/FileDescriptor.h"

namespace jb {

namespace {

class FileSink : public TextSink {
 public:
  FileSink(int fd, TextSinkPlaces places) : fd_(fd), places_(places) { buffer_.reserve(kSize); }

  void Write(std::string_view bytes) override {
    RequireOpen(places_.Write);
    if (buffer_.size() + bytes.size() > kSize) {
      Flush();
    }
    if (bytes.size() >= kSize) {
      WriteAll(bytes.data(), bytes.size());
      return;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  }

  void Close() override {
    RequireOpen(places_.Close);
    Flush();
    if (::close(fd_.Release()) != 0) {
      ThrowIoError(errno, IoCode::WriteError, places_.Close);
    }
  }

 private:
  static constexpr std::size_t kSize = 16 * 1024;

  void RequireOpen(IoPlace place) const {
    if (!fd_.IsOpen()) {
      throw IoError(IoCode::FileNotOpen, place);
    }
  }

  void Flush() {
    if (!buffer_.empty()) {
      WriteAll(buffer_.data(), buffer_.size());
      buffer_.clear();
    }
  }

  void WriteAll(const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(fd_.Get(), data, size);
      if (n < 0) {
        if (errno == EINTR) {
          continue;
        }
        ThrowIoError(errno, IoCode::WriteError, places_.Write);
      }
      if (n == 0) {
        throw IoError(IoCode::WriteError, places_.Write);
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
  }

  FileDescriptor fd_;
  TextSinkPlaces places_;
  std::vector<char> buffer_;
};

class FileSinkFactory : public TextSinkFactory {
 public:
  explicit FileSinkFactory(TextSinkPlaces places) : places_(places) {}

  std::unique_ptr<TextSink> Create(const std::string& path) override {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
      // With O_CREAT a missing entry can only be a directory on the way.
      ThrowIoError(errno == ENOENT ? ENOTDIR : errno, IoCode::WriteError, places_.Create);
    }
    return std::make_unique<FileSink>(fd, places_);
  }

 private:
  TextSinkPlaces places_;
};

}  // namespace

std::unique_ptr<TextSinkFactory> MakeFileSinkFactory(TextSinkPlaces places) {
  return std::make_unique<FileSinkFactory>(places);
}

}  // namespace jb
