#pragma once

// Where an executable's 6-byte trailer (the 32-bit start of its archive and "kr") stands:
// at the end of the file, or, once the file is signed, just before the certificate table
// that signing appends (after up to 7 zero bytes that align that table to 8 bytes).

#include <cstdint>

#include "base/stream.h"
#include "storage/bigstreams.h"

namespace koru {

struct ExeTrailer {
  // The position just past the trailer: the file's size, or the signature's start less
  // its padding.
  int64_t end = 0;
  // The two bytes before end are "kr".
  bool marked = false;
  // The archive start the trailer names; -1 when there is no room for a trailer or it
  // names a position outside [0, end - 6].
  int64_t start = -1;
};

// A security directory that is damaged, points outside the file or names a table that does
// not end the file reads as "no signature". Nothing beyond the file is read; read errors
// of the stream itself propagate.
ExeTrailer LocateExeTrailer(Stream& file);
ExeTrailer LocateExeTrailer(TKwBigStream& file);

}  // namespace koru
