#include "base/TextLineReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/ReadOnlyFile.h"
#include "base/SysCalls.h"

namespace jb {

namespace {

constexpr char kCtrlZ = 26;

}  // namespace

TextLineReader::TextLineReader(IoPlace readPlace, IoPlace closePlace, std::size_t bufferSize)
    : readPlace_(readPlace),
      closePlace_(closePlace),
      bufferSize_(std::max<std::size_t>(bufferSize, 1)) {}

TextLineReader::~TextLineReader() = default;

void TextLineReader::Reset() {
  fd_.Reset();
  data_ = nullptr;
  pos_ = 0;
  end_ = 0;
  open_ = false;
  eof_ = false;
}

bool TextLineReader::Open(const std::string& path) {
  Reset();
  fd_.Reset(OpenReadOnlyFile(path));
  if (!fd_.IsOpen()) {
    return false;
  }
  // Allocated only for a file: bytes in memory are read where they lie.
  buffer_.resize(bufferSize_);
  data_ = buffer_.data();
  open_ = true;
  return true;
}

void TextLineReader::OpenBytes(std::string_view bytes) {
  Reset();
  data_ = bytes.data();
  end_ = bytes.size();
  open_ = true;
  eof_ = true;
}

bool TextLineReader::IsOpen() const {
  return open_;
}

void TextLineReader::RequireOpen() const {
  if (!open_) {
    throw IoError(IoCode::FileNotOpen, readPlace_);
  }
}

bool TextLineReader::Fill() {
  if (eof_) {
    return false;
  }
  const ssize_t n = sys::Read(fd_.Get(), buffer_.data(), buffer_.size());
  if (n < 0) {
    ThrowIoError(errno, IoCode::ReadError, readPlace_);
  }
  pos_ = 0;
  end_ = static_cast<std::size_t>(n);
  if (n == 0) {
    eof_ = true;
    return false;
  }
  return true;
}

bool TextLineReader::Peek(char& c) {
  if (pos_ == end_ && !Fill()) {
    return false;
  }
  c = data_[pos_];
  return true;
}

bool TextLineReader::AtEnd() {
  RequireOpen();
  char c;
  if (!Peek(c)) {
    return true;
  }
  if (c == kCtrlZ) {
    eof_ = true;
    pos_ = end_;
    return true;
  }
  return false;
}

std::size_t TextLineReader::ReadLine(char* out, std::size_t maxChars) {
  RequireOpen();
  std::size_t copied = 0;
  for (;;) {
    if (pos_ == end_ && !Fill()) {
      return copied;  // a last line without a line end
    }
    const char* begin = data_ + pos_;
    const char* const limit = data_ + end_;
    const char* stop = begin;
    while (stop != limit && *stop != '\r' && *stop != '\n' && *stop != kCtrlZ) {
      ++stop;
    }
    const std::size_t take = std::min(static_cast<std::size_t>(stop - begin), maxChars - copied);
    std::memcpy(out + copied, begin, take);
    copied += take;
    pos_ = static_cast<std::size_t>(stop - data_);
    if (stop == limit) {
      continue;
    }
    if (*stop == kCtrlZ) {
      eof_ = true;
      pos_ = end_;
      return copied;
    }
    ++pos_;
    char next;
    if (*stop == '\r' && Peek(next) && next == '\n') {
      ++pos_;
    }
    return copied;
  }
}

void TextLineReader::Close() {
  if (!open_) {
    throw IoError(IoCode::FileNotOpen, closePlace_);
  }
  const bool file = fd_.IsOpen();
  const int fd = fd_.Release();
  Reset();
  if (file && sys::Close(fd) != 0) {
    ThrowIoError(errno, IoCode::ReadError, closePlace_);
  }
}

}  // namespace jb
