/*
 * Locates an executable's archive trailer, reading the PE headers only as far as the security
 * directory. When that directory names a certificate table that ends the file, the trailer is
 * looked for just before the table, past its zero padding; otherwise it is looked for at the
 * file's end. Locate and SignatureStart see the file only through a bounds-checked read callback,
 * which LocateIn builds for either stream type.
 */
#include "storage/exe_trailer.h"

#include <functional>

#include "base/binary_io.h"

namespace koru {
namespace {

constexpr int64_t kTrailerSize = 6;
constexpr int kMaxSignaturePadding = 7;
constexpr int kSecurityDirectory = 4;

// Reads exactly count bytes at position; false when they are not all within the file.
using ReadAt = std::function<bool(int64_t position, uint8_t* buffer, int64_t count)>;

int Load16(const uint8_t* p) { return p[0] | p[1] << 8; }

// The certificate table's start when the PE security directory names a table that ends
// the file, else size.
int64_t SignatureStart(int64_t size, const ReadAt& read) {
  uint8_t dos[64];
  if (!read(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return size;
  const int64_t pe = static_cast<int64_t>(LoadUInt32(dos + 0x3C));
  uint8_t headers[24 + 2];  // signature, file header, optional header magic
  if (!read(pe, headers, sizeof headers) || LoadUInt32(headers) != 0x00004550) return size;
  const int optional_size = Load16(headers + 4 + 16);
  const int magic = Load16(headers + 24);
  // PE32 and PE32+ differ in where the count of directories and the directories stand.
  const int count_at = magic == 0x10B ? 92 : magic == 0x20B ? 108 : -1;
  if (count_at < 0) return size;
  // For PE32 the directory count is at 92 in the optional header and the security directory at 92
  // + 4 + 4*8 = 128, so that header needs at least 136 bytes; for PE32+ these are 108, 144 and
  // 152.
  const int directory_at = count_at + 4 + kSecurityDirectory * 8;
  if (optional_size < directory_at + 8) return size;
  uint8_t count[4];
  uint8_t directory[8];
  // The optional header starts 24 bytes past the signature; with 4 or fewer directories there is
  // no security entry.
  if (!read(pe + 24 + count_at, count, 4) ||
      static_cast<int64_t>(LoadUInt32(count)) <= kSecurityDirectory ||
      !read(pe + 24 + directory_at, directory, 8)) {
    return size;
  }
  const int64_t table = static_cast<int64_t>(LoadUInt32(directory));
  const int64_t table_size = static_cast<int64_t>(LoadUInt32(directory + 4));
  // The security directory's first field is a file offset; a table that ends anywhere but the
  // file's end counts as no signature.
  if (table == 0 || table_size == 0 || table + table_size != size) return size;
  return table;
}

ExeTrailer Locate(int64_t size, const ReadAt& read) {
  ExeTrailer trailer;
  trailer.end = SignatureStart(size, read);
  if (trailer.end != size) {
    uint8_t padding[kMaxSignaturePadding];
    const int64_t span = trailer.end < kMaxSignaturePadding ? trailer.end : kMaxSignaturePadding;
    if (read(trailer.end - span, padding, span)) {
      // Trailing zeros are dropped, and since a trailer's last byte is 'r', stripping stops there
      // when a trailer is present.
      for (int64_t i = span - 1; i >= 0 && padding[i] == 0; --i) --trailer.end;
    }
  }
  if (trailer.end < 2) return trailer;
  uint8_t tail[kTrailerSize];
  const int64_t tail_size = trailer.end < kTrailerSize ? 2 : kTrailerSize;
  if (!read(trailer.end - tail_size, tail, tail_size)) return trailer;
  trailer.marked = tail[tail_size - 2] == 'k' && tail[tail_size - 1] == 'r';
  // The start is read and range-checked whether or not the marker matched.
  if (tail_size == kTrailerSize) {
    const int32_t start = LoadInt32(tail);
    if (start >= 0 && start <= trailer.end - kTrailerSize) trailer.start = start;
  }
  return trailer;
}

template <typename AnyStream>
ExeTrailer LocateIn(AnyStream& file) {
  const int64_t size = file.GetSize();
  return Locate(size, [&](int64_t position, uint8_t* buffer, int64_t count) {
    // No position + count sum is ever formed, so nothing overflows; a false return leaves the
    // stream where it was.
    if (position < 0 || count > size || position > size - count) return false;
    file.SetPosition(position);
    return file.Read(buffer, count) == count;
  });
}

}  // namespace

ExeTrailer LocateExeTrailer(Stream& file) { return LocateIn(file); }
ExeTrailer LocateExeTrailer(TKwBigStream& file) { return LocateIn(file); }

}  // namespace koru
