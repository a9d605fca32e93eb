#pragma once
// Reads a Windows text file line by line, as EREIGNIS.DAT and ANSAGE.TXT are read: a CR, a CR LF
// or a lone LF ends a line, a Ctrl-Z (26) ends the file wherever it stands, and a last line without
// a line end still counts. The file is streamed through a fixed buffer, so memory does not grow
// with the file. The same reader reads bytes already in memory by the same rules, so that a pure
// function from bytes to lines can share them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/FileDescriptor.h"
#include "base/IoError.h"

namespace jb {

class TextLineReader {
 public:
  static constexpr std::size_t kDefaultBufferSize = 64 * 1024;
  // Ends a file for reading wherever it stands.
  static constexpr char kCtrlZ = 26;

  // readPlace and closePlace name the file in a fatal stop.
  TextLineReader(IoPlace readPlace, IoPlace closePlace,
                 std::size_t bufferSize = kDefaultBufferSize);
  ~TextLineReader();
  TextLineReader(const TextLineReader&) = delete;
  TextLineReader& operator=(const TextLineReader&) = delete;

  // Opens path for reading; false (with errno set) when it cannot be opened. A directory cannot.
  bool Open(const std::string& path);
  // Reads the file open at fd from where its offset stands, and closes it as a file it opened
  // itself; for a file that the caller has opened and checked.
  void OpenDescriptor(FileDescriptor fd);
  // The same, with the size the caller's status of fd found.
  void OpenDescriptor(FileDescriptor fd, std::int64_t size);
  // Reads bytes instead of a file; they must stay in place until the reader is closed or opened
  // again. Nothing of it can fail.
  void OpenBytes(std::string_view bytes);
  // The most bytes that SkipStart compares.
  static constexpr std::size_t kMaxStart = 4;
  // Skips start when the file begins with it, as a byte order mark that is no part of the first
  // line; true when it was there. Only before the first line is read, with at most kMaxStart
  // bytes. Throws IoError on a read failure.
  bool SkipStart(std::string_view start);
  bool IsOpen() const;
  // The size in bytes of what was opened, as the open found it: a file's from the status of its
  // descriptor. A reader that must not take on a file beyond a bound checks it here.
  std::int64_t Size() const { return size_; }
  // True when no further line follows. Throws IoError on a read failure.
  bool AtEnd() {
    // Asked before every line: the answer is mostly in the buffer already.
    return pos_ < end_ && data_[pos_] != kCtrlZ ? false : AtEndAfterBuffer();
  }
  // Copies at most maxChars characters of the next line to out and skips the rest of the line
  // and its line end; returns the number of characters copied. Throws IoError on a read failure.
  std::size_t ReadLine(char* out, std::size_t maxChars);
  // ReadLine that also tells whether the characters copied hold one below 32, found in the same
  // pass over the bytes, so that a check for control characters need not look at every line.
  std::size_t ReadLine(char* out, std::size_t maxChars, bool& control);
  // Throws IoError when closing fails.
  void Close();

 private:
  bool AtEndAfterBuffer();
  bool Fill();
  bool Peek(char& c);
  void RequireOpen() const;
  void Reset();
  FileDescriptor fd_;
  IoPlace readPlace_;
  IoPlace closePlace_;
  std::size_t bufferSize_;
  std::unique_ptr<char[]> buffer_;
  const char* data_ = nullptr;  // the buffer, or the bytes read from memory
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::int64_t size_ = 0;
  bool open_ = false;
  bool eof_ = false;  // nothing is left to fill the buffer from
};

// The lines of bytes by the reader's rules, where the caller needs them whole and where they lie:
// line gets each one's characters, without its line end, as a view into bytes. Returns where the
// lines end: the offset of the Ctrl-Z that ends the file, or bytes.size().
std::size_t SplitTextLines(std::string_view bytes,
                           const std::function<void(std::string_view line)>& line);

}  // namespace jb
