#include "base/TextLineReader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/ReadOnlyFile.h"

namespace jb {

namespace {

constexpr char kCtrlZ = 26;

}  // namespace

TextLineReader::TextLineReader(IoPlace readPlace, IoPlace closePlace, std::size_t bufferSize)
    : readPlace_(readPlace),
      closePlace_(closePlace),
      buffer_(std::max<std::size_t>(bufferSize, 1)) {}

TextLineReader::~TextLineReader() = default;

bool TextLineReader::Open(const std::string& path) {
  fd_.Reset(OpenReadOnlyFile(path));
  if (!fd_.IsOpen()) {
    return false;
  }
  pos_ = 0;
  end_ = 0;
  eof_ = false;
  return true;
}

bool TextLineReader::IsOpen() const {
  return fd_.IsOpen();
}

void TextLineReader::RequireOpen() const {
  if (!fd_.IsOpen()) {
    throw IoError(IoCode::FileNotOpen, readPlace_);
  }
}

bool TextLineReader::Fill() {
  if (eof_) {
    return false;
  }
  ssize_t n;
  do {
    n = ::read(fd_.Get(), buffer_.data(), buffer_.size());
  } while (n < 0 && errno == EINTR);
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
  c = buffer_[pos_];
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
    const char* begin = buffer_.data() + pos_;
    const char* const limit = buffer_.data() + end_;
    const char* stop = begin;
    while (stop != limit && *stop != '\r' && *stop != '\n' && *stop != kCtrlZ) {
      ++stop;
    }
    const std::size_t take = std::min(static_cast<std::size_t>(stop - begin), maxChars - copied);
    std::memcpy(out + copied, begin, take);
    copied += take;
    pos_ = static_cast<std::size_t>(stop - buffer_.data());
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
  if (!fd_.IsOpen()) {
    throw IoError(IoCode::FileNotOpen, closePlace_);
  }
  if (::close(fd_.Release()) != 0) {
    ThrowIoError(errno, IoCode::ReadError, closePlace_);
  }
}

}  // namespace jb
