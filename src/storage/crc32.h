#pragma once

// The CRC-32 of the zlib and PKZIP formats: the checksum of archive entries. Every
// checksum of the program is computed here, so a faster routine changes one place.

#include <cstdint>

namespace koru {

// Continues crc (0 to start) over size bytes of data.
uint32_t Crc32Update(uint32_t crc, const void* data, int64_t size);

}  // namespace koru
