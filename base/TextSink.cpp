#include "base/TextSink.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "base/FileDescriptor.h"
#include "base/FileIo.h"
#include "base/ReadOnlyFile.h"
#include "base/SysCalls.h"

namespace jb {

namespace {

class FileSink : public TextSink {
 public:
  FileSink(int fd, off_t oldSize, TextSinkPlaces places)
      : fd_(fd), places_(places), oldSize_(oldSize) {
    buffer_.reserve(kSize);
  }

  void Write(std::string_view bytes) override {
    RequireOpen(places_.write);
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
    RequireOpen(places_.close);
    Flush();
    // The file was opened without truncating it, so that a rewrite of the same length frees and
    // allocates nothing and journals no change of size; the rest of a longer old file is cut
    // here.
    if (oldSize_ > written_ && sys::Ftruncate(fd_.Get(), written_) != 0) {
      ThrowIoError(errno, IoCode::WriteError, places_.close);
    }
    if (sys::Close(fd_.Release()) != 0) {
      ThrowIoError(errno, IoCode::WriteError, places_.close);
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
    if (!WriteFully(fd_.Get(), data, size)) {
      ThrowIoError(errno, IoCode::WriteError, places_.write);
    }
    written_ += static_cast<off_t>(size);
  }

  FileDescriptor fd_;
  TextSinkPlaces places_;
  std::vector<char> buffer_;
  off_t oldSize_;
  off_t written_ = 0;
};

class FileSinkFactory : public TextSinkFactory {
 public:
  explicit FileSinkFactory(TextSinkPlaces places) : places_(places) {}

  std::unique_ptr<TextSink> Create(const std::string& path) override {
    // Anything but a regular file cannot be created (access denied), as a directory cannot.
    struct stat info;
    const int fd = OpenRegularFile(path, O_WRONLY | O_CREAT, 0666, &info);
    if (fd < 0) {
      // With O_CREAT a missing entry can only be a directory on the way.
      ThrowIoError(errno == ENOENT ? ENOTDIR : errno, IoCode::WriteError, places_.create);
    }
    return std::make_unique<FileSink>(fd, info.st_size, places_);
  }

 private:
  TextSinkPlaces places_;
};

}  // namespace

std::unique_ptr<TextSinkFactory> MakeFileSinkFactory(TextSinkPlaces places) {
  return std::make_unique<FileSinkFactory>(places);
}

}  // namespace jb
