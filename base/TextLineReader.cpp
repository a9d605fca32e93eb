#include "base/TextLineReader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/ReadOnlyFile.h"
#include "base/SysCalls.h"

namespace jb {

namespace {

constexpr char kCtrlZ = TextLineReader::kCtrlZ;

bool IsControl(char c) {
  return static_cast<unsigned char>(c) < 32;
}

// The first byte below 32 in [p, limit), or limit: the line ends (CR, LF, Ctrl-Z) are all such
// bytes, and so is every other control character. Sixteen bytes at a time where the processor
// has SSE2 (every x86-64), else eight: a byte is below 32 exactly when its top three bits are
// clear.
const char* FindControl(const char* p, const char* const limit) {
#if defined(__SSE2__)
  // The unsigned minimum with 31 leaves exactly the bytes up to 31 unchanged.
  const __m128i highestControl = _mm_set1_epi8(31);
  const auto controls = [&](const char* at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return _mm_cmpeq_epi8(_mm_min_epu8(bytes, highestControl), bytes);
  };
  // Two blocks a round, as a line of EREIGNIS.DAT spans five or six.
  while (limit - p >= 32) {
    const __m128i low = controls(p);
    const __m128i high = controls(p + 16);
    if (_mm_movemask_epi8(_mm_or_si128(low, high)) != 0) {
      const auto found = static_cast<unsigned>(_mm_movemask_epi8(low)) |
                         static_cast<unsigned>(_mm_movemask_epi8(high)) << 16;
      return p + std::countr_zero(found);
    }
    p += 32;
  }
  if (limit - p >= 16) {
    const int found = _mm_movemask_epi8(controls(p));
    if (found != 0) {
      return p + std::countr_zero(static_cast<unsigned>(found));
    }
    p += 16;
  }
#endif
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  constexpr std::uint64_t kTopThree = 0xE0E0E0E0E0E0E0E0;
  while (limit - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const std::uint64_t top = word & kTopThree;
    // A high bit for each zero byte of top; exact up to the first one, which is all that counts.
    const std::uint64_t zero = (top - kOnes) & ~top & kHigh;
    if (zero != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        return p + std::countr_zero(zero) / 8;
      }
      break;
    }
    p += 8;
  }
  while (p != limit && !IsControl(*p)) {
    ++p;
  }
  return p;
}

bool EndsLine(char c) {
  return c == '\r' || c == '\n' || c == kCtrlZ;
}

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
  size_ = 0;
  open_ = false;
  eof_ = false;
}

bool TextLineReader::Open(const std::string& path) {
  Reset();
  struct stat info;
  FileDescriptor fd(OpenRegularFile(path, O_RDONLY, 0, &info));
  if (!fd.IsOpen()) {
    return false;
  }
  OpenDescriptor(std::move(fd), static_cast<std::int64_t>(info.st_size));
  return true;
}

void TextLineReader::OpenDescriptor(FileDescriptor fd) {
  struct stat info;
  const std::int64_t size =
      ::fstat(fd.Get(), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
  OpenDescriptor(std::move(fd), size);
}

void TextLineReader::OpenDescriptor(FileDescriptor fd, std::int64_t size) {
  Reset();
  fd_ = std::move(fd);
  size_ = size;
  // Allocated only for a file: bytes in memory are read where they lie. Never smaller than
  // SkipStart needs to see the start of the file at once.
  if (!buffer_) {
    // left unset: every byte used is read first
    buffer_.reset(new char[std::max(bufferSize_, kMaxStart)]);
  }
  data_ = buffer_.get();
  open_ = true;
}

void TextLineReader::OpenBytes(std::string_view bytes) {
  Reset();
  data_ = bytes.data();
  end_ = bytes.size();
  size_ = static_cast<std::int64_t>(bytes.size());
  open_ = true;
  eof_ = true;
}

bool TextLineReader::SkipStart(std::string_view start) {
  RequireOpen();
  if (start.size() > kMaxStart) {
    return false;
  }
  // A read may give fewer bytes than asked: the buffer is filled until it holds as many as start
  // has, or the file ends.
  const std::size_t room = std::max(bufferSize_, kMaxStart);
  while (end_ - pos_ < start.size() && !eof_) {
    std::memmove(buffer_.get(), buffer_.get() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
    const ssize_t n = sys::Read(fd_.Get(), buffer_.get() + end_, room - end_);
    if (n < 0) {
      ThrowIoError(errno, IoCode::ReadError, readPlace_);
    }
    if (n == 0) {
      eof_ = true;
    }
    end_ += static_cast<std::size_t>(n);
  }
  if (end_ - pos_ < start.size() || std::string_view(data_ + pos_, start.size()) != start) {
    return false;
  }
  pos_ += start.size();
  return true;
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
  const ssize_t n = sys::Read(fd_.Get(), buffer_.get(), bufferSize_);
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

bool TextLineReader::AtEndAfterBuffer() {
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
  bool control;
  return ReadLine(out, maxChars, control);
}

std::size_t TextLineReader::ReadLine(char* out, std::size_t maxChars, bool& control) {
  RequireOpen();
  control = false;
  std::size_t copied = 0;
  for (;;) {
    if (pos_ == end_ && !Fill()) {
      return copied;  // a last line without a line end
    }
    const char* const begin = data_ + pos_;
    const char* const limit = data_ + end_;
    const char* stop = FindControl(begin, limit);
    while (stop != limit && !EndsLine(*stop)) {
      // A control character inside the line; it counts where it is copied.
      if (copied + static_cast<std::size_t>(stop - begin) < maxChars) {
        control = true;
      }
      stop = FindControl(stop + 1, limit);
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

std::size_t SplitTextLines(std::string_view bytes,
                           const std::function<void(std::string_view line)>& line) {
  std::size_t pos = 0;
  while (pos < bytes.size() && bytes[pos] != kCtrlZ) {
    const char* const begin = bytes.data() + pos;
    const char* const limit = bytes.data() + bytes.size();
    const char* stop = FindControl(begin, limit);
    while (stop != limit && !EndsLine(*stop)) {
      stop = FindControl(stop + 1, limit);
    }
    const auto length = static_cast<std::size_t>(stop - begin);
    line(bytes.substr(pos, length));
    pos += length;
    if (stop == limit || *stop == kCtrlZ) {
      break;
    }
    pos += *stop == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n' ? 2 : 1;
  }
  return pos;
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
