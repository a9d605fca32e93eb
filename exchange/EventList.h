#pragma once
// EREIGNIS.DAT as the exchange commands read it: the event list in file order, as regular
// 82-byte records. A missing file is an empty list. A file not in the regular form is read as the
// records its lines make (calendar's normalisation), never as shifted 82-byte records, and is
// never written here. Both throw IoError at EREIGNIS.DAT's places.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace jb {

// The whole list as bytes, with room reserved for spareRecords more records.
std::string ReadEventList(std::string_view workDir, std::size_t spareRecords = 0);

// Hands the list to visit in pieces of whole records, in file order; a file in the regular form
// is never held whole. Without restart, the file is read twice through a small buffer, once for
// its form and once for its records. With restart, it is read once and each piece is handed on as
// it comes; should a later piece show that the file is not in the regular form, restart is called
// and the whole list follows in one piece.
void VisitEventList(std::string_view workDir,
                    const std::function<void(std::string_view records)>& visit,
                    const std::function<void()>& restart = {});

}  // namespace jb
