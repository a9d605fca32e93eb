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

// Hands the list to visit in pieces of whole records, in file order. A file in the regular form
// is never held whole: it is read twice through a small buffer, once for its form and once for
// its records.
void VisitEventList(std::string_view workDir,
                    const std::function<void(std::string_view records)>& visit);

}  // namespace jb
