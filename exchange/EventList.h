#pragma once
// EREIGNIS.DAT as the exchange commands read it: the event list in file order, as regular
// 82-byte records. A missing file is an empty list. A file not in the regular form is read as the
// records its lines make (calendar's normalisation), never as shifted 82-byte records, and is
// never written here. All throw IoError at EREIGNIS.DAT's places, and FileTooLarge, before
// anything is read, where the file is beyond kMaxFileBytes.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/FileDescriptor.h"

namespace jb {

// The whole list as bytes, with room reserved for spareRecords more records.
std::string ReadEventList(std::string_view workDir, std::size_t spareRecords = 0);

// workDir's EREIGNIS.DAT opened for VisitEventList; not open where it does not exist. For a
// command that must know the file can be read before it changes anything of its own.
FileDescriptor OpenEventList(std::string_view workDir);

// Hands the list of events, opened by OpenEventList, to visit in pieces of whole records, in file
// order; a file in the regular form is never held whole. Without restart, the file is read twice
// through a small buffer, once for its form and once for its records. With restart, it is read
// once and each piece is handed on as it comes; should a later piece show that the file is not in
// the regular form, restart is called and the whole list follows in one piece.
void VisitEventList(FileDescriptor events,
                    const std::function<void(std::string_view records)>& visit,
                    const std::function<void()>& restart = {});

}  // namespace jb
