// Disc images through libarchive's ISO 9660 writer. libarchive takes names and the volume
// label in the C library's locale encoding and converts them to UTF-16 for Joliet itself,
// so the writer runs under a locale whose encoding holds every Shift-JIS name.
#include "tools/disc_image.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <clocale>
#include <map>
#include <memory>
#include <optional>

#include "base/error.h"
#include "base/sjis.h"
#include "settings/paths.h"
#include "tools/archive_tool.h"

namespace koru::tools {
namespace {

// What the writer adds besides files and directories: the system area (16 sectors), the
// primary, Joliet, terminator and non-ISO descriptors, and the padding it appends at the
// end for drives that read ahead.
constexpr int64_t kFixedSectors = 16 + 4 + 150;
// Largest directory records: an 8.3 name with ";1", and 64 UTF-16 characters with ";1".
constexpr int64_t kPrimaryRecordBytes = 33 + 14 + 1;
constexpr int64_t kJolietRecordBytes = 33 + 2 * (kJolietNameLimit + 2) + 1;
constexpr int64_t kPathTableRecordBytes = 8 + 2 * kJolietNameLimit;

int64_t Sectors(int64_t bytes) { return (bytes + kSectorSize - 1) / kSectorSize; }

// Records never straddle a sector, so a directory takes whole sectors of whole records.
int64_t DirectorySectors(int64_t records, int64_t record_bytes) {
  const int64_t per_sector = kSectorSize / record_bytes;
  return (records + per_sector - 1) / per_sector;
}

// The encoding libarchive is handed: UTF-8 under a UTF-8 locale, except under Windows,
// whose C library has no UTF-8 locale but does have code page 932.
#if defined(_WIN32)
constexpr const char* kWriterLocale = ".932";
std::string ToWriterText(const std::string& sjis) { return sjis; }
#else
constexpr const char* kWriterLocale = "C.UTF-8";
std::string ToWriterText(const std::string& sjis) { return SjisToUtf8(sjis); }
#endif

class ScopedCtypeLocale {
 public:
  explicit ScopedCtypeLocale(const char* name) {
    const char* old = std::setlocale(LC_CTYPE, nullptr);
    old_ = old != nullptr ? old : "C";
    if (std::setlocale(LC_CTYPE, name) == nullptr) {
      throw KoruError(Format("the C library has no locale %s for Japanese names", name));
    }
  }
  ~ScopedCtypeLocale() { std::setlocale(LC_CTYPE, old_.c_str()); }
  ScopedCtypeLocale(const ScopedCtypeLocale&) = delete;
  ScopedCtypeLocale& operator=(const ScopedCtypeLocale&) = delete;

 private:
  std::string old_;
};

struct ArchiveDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryDeleter {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// The image's file, written from libarchive's callback. No exception may cross the C
// library: a failed write is kept and raised once libarchive has returned.
struct ImageOutput {
  std::unique_ptr<platform::File> file;
  std::optional<KoruError> error;
};

la_ssize_t WriteToImage(archive*, void* context, const void* buffer, size_t length) {
  auto* output = static_cast<ImageOutput*>(context);
  try {
    output->file->WriteExact(buffer, static_cast<int64_t>(length));
    return static_cast<la_ssize_t>(length);
  } catch (const KoruError& error) {
    output->error = error;
    return -1;
  }
}

// Seconds since 1970 of a DOS date and time (taken as UTC: the image stores no zone
// that the setup program reads).
int64_t UnixTimeOfDos(uint32_t dos) {
  int year = static_cast<int>(dos >> 25) + 1980;
  const int month = static_cast<int>((dos >> 21) & 15);
  const int day = static_cast<int>((dos >> 16) & 31);
  if (dos == 0 || month < 1 || month > 12 || day < 1) return 0;
  // Days from civil (the proleptic Gregorian calendar, March-based year).
  year -= month <= 2 ? 1 : 0;
  const int era = year / 400;
  const int year_of_era = year - era * 400;
  const int day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  const int64_t days = static_cast<int64_t>(era) * 146097 + day_of_era - 719468;
  return days * 86400 + ((dos >> 11) & 31) * 3600 + ((dos >> 5) & 63) * 60 + (dos & 31) * 2;
}

void Check(archive* a, int result, const std::string& path, const ImageOutput* output = nullptr) {
  if (result < ARCHIVE_WARN) {
    if (output != nullptr && output->error) throw *output->error;
    const char* text = archive_error_string(a);
    throw KoruError(Format("%s: %s", path.c_str(), text != nullptr ? text : "ISO writer error"));
  }
}

// libarchive gives the Joliet descriptor the primary label converted; the Joliet label of
// its own goes in afterwards, at the volume identifier of the descriptor whose escape
// sequence says UCS-2 level 3.
void PutJolietLabel(platform::FileSystem& files, const std::string& path,
                    const std::string& label) {
  std::unique_ptr<platform::File> file =
      files.OpenFile(path, {platform::FileAccess::kReadWrite, platform::FileShare::kNone,
                            platform::FileDisposition::kOpenExisting});
  constexpr int64_t kFirstDescriptor = 16 * kSectorSize;
  uint8_t sector[kSectorSize];
  for (int64_t at = kFirstDescriptor;; at += kSectorSize) {
    file->SetPosition(at);
    file->ReadExact(sector, kSectorSize);
    if (sector[0] == 255 || std::string_view(reinterpret_cast<char*>(sector + 1), 5) != "CD001") {
      throw KoruError(Format("%s: the image has no Joliet descriptor", path.c_str()));
    }
    if (sector[0] != 2 || sector[88] != 0x25 || sector[89] != 0x2F || sector[90] != 0x45) continue;
    const std::u16string text = SjisToUtf16(label);
    uint8_t field[kJolietLabelLimit * 2];
    for (size_t i = 0; i < kJolietLabelLimit; ++i) {
      const char16_t c = i < text.size() ? text[i] : u' ';
      field[2 * i] = static_cast<uint8_t>(c >> 8);
      field[2 * i + 1] = static_cast<uint8_t>(c & 0xFF);
    }
    file->SetPosition(at + 40);
    file->WriteExact(field, sizeof field);
    file->Flush();
    return;
  }
}

}  // namespace

VolumeLabels DiscVolumeLabels(const std::string& label, int disc_number, int disc_count) {
  const std::string number = disc_count > 1 ? std::to_string(disc_number) : "";
  VolumeLabels labels;
  const std::string upper = AsciiUpper(label);
  for (size_t i = 0; i < upper.size(); i += CharLengthAt(upper, i)) {
    const char c = upper[i];
    const bool d_character = CharLengthAt(upper, i) == 1 &&
                             ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
    if (d_character) {
      labels.primary += c;
    } else if (!labels.primary.empty() && labels.primary.back() != '_') {
      labels.primary += '_';
    }
  }
  const size_t primary_room = kPrimaryLabelLimit - (number.empty() ? 0 : number.size() + 1);
  if (labels.primary.size() > primary_room) labels.primary.resize(primary_room);
  while (!labels.primary.empty() && labels.primary.back() == '_') labels.primary.pop_back();
  if (labels.primary.empty()) labels.primary = "CDROM";
  if (!number.empty()) labels.primary += "_" + number;

  std::u16string joliet = SjisToUtf16(label);
  const size_t joliet_room = kJolietLabelLimit - (number.empty() ? 0 : number.size() + 1);
  if (joliet.size() > joliet_room) joliet.resize(joliet_room);
  labels.joliet = Utf16ToSjis(joliet) + (number.empty() ? "" : " " + number);
  return labels;
}

void CheckJolietName(const std::string& folder, const std::string& name) {
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = FindFirstChar(name, '\\', start);
    if (end == std::string::npos) end = name.size();
    if (SjisToUtf16(std::string_view(name).substr(start, end - start)).size() > kJolietNameLimit) {
      throw KoruError(Format("%s: a name longer than %d characters does not fit a disc image",
                             (folder + name).c_str(), static_cast<int>(kJolietNameLimit)));
    }
    start = end + 1;
  }
}

int64_t ImageBytes(const std::vector<ImageFile>& files) {
  // Records per directory, the root included; every directory also holds "." and "..".
  std::map<std::string, int64_t> records{{"", 2}};
  int64_t file_sectors = 0;
  for (const ImageFile& file : files) {
    file_sectors += Sectors(file.size);
    // A folder seen for the first time is also a record in the folder above it.
    std::string parent = ExcludeTrailingBackslash(ExtractFilePath(file.name));
    bool added = records.emplace(parent, 2).second;
    ++records[parent];
    while (added && !parent.empty()) {
      parent = ExcludeTrailingBackslash(ExtractFilePath(parent));
      added = records.emplace(parent, 2).second;
      ++records[parent];
    }
  }
  int64_t directory_sectors = 0;
  for (const auto& [folder, count] : records) {
    directory_sectors +=
        DirectorySectors(count, kPrimaryRecordBytes) + DirectorySectors(count, kJolietRecordBytes);
  }
  // Four path tables (either byte order, both trees), each in whole pairs of sectors.
  const int64_t path_table_bytes = static_cast<int64_t>(records.size()) * kPathTableRecordBytes;
  const int64_t path_table_sectors =
      4 * 2 * ((path_table_bytes + 2 * kSectorSize - 1) / (2 * kSectorSize));
  return (kFixedSectors + path_table_sectors + directory_sectors + file_sectors) * kSectorSize;
}

void WriteDiscImage(platform::Env& env, const std::vector<ImageFile>& files,
                    const std::string& image_path, const VolumeLabels& labels) {
  platform::FileSystem& fs = env.files();
  {
    const ScopedCtypeLocale locale(kWriterLocale);
    const std::unique_ptr<archive, ArchiveDeleter> writer(archive_write_new());
    archive* a = writer.get();
    Check(a, archive_write_set_format_iso9660(a), image_path);
    // Windows reads the Joliet names; Rock Ridge would only add Unix owners and modes.
    Check(a, archive_write_set_format_option(a, "iso9660", "rockridge", nullptr), image_path);
    Check(a, archive_write_set_format_option(a, "iso9660", "volume-id", labels.primary.c_str()),
          image_path);
    Check(a, archive_write_set_bytes_in_last_block(a, 1), image_path);
    ImageOutput out{
        fs.OpenFile(image_path, {platform::FileAccess::kWrite, platform::FileShare::kNone,
                                 platform::FileDisposition::kCreateAlways}),
        std::nullopt};
    Check(a, archive_write_open(a, &out, nullptr, WriteToImage, nullptr), image_path, &out);
    std::vector<uint8_t> buffer(1 << 20);
    for (const ImageFile& file : files) {
      const std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
      archive_entry_copy_pathname(entry.get(),
                                  ToWriterText(ReplaceChar(file.name, '\\', '/')).c_str());
      archive_entry_set_filetype(entry.get(), AE_IFREG);
      archive_entry_set_perm(entry.get(), 0644);
      archive_entry_set_size(entry.get(), file.size);
      archive_entry_set_mtime(entry.get(),
                              UnixTimeOfDos(fs.GetFileDosTime(file.source).value_or(0)), 0);
      Check(a, archive_write_header(a, entry.get()), file.source, &out);
      std::unique_ptr<platform::File> in = fs.OpenFile(file.source, ReadOptions());
      for (int64_t left = file.size; left > 0;) {
        const int64_t piece = std::min<int64_t>(left, static_cast<int64_t>(buffer.size()));
        in->ReadExact(buffer.data(), piece);
        if (archive_write_data(a, buffer.data(), static_cast<size_t>(piece)) != piece) {
          Check(a, ARCHIVE_FATAL, file.source, &out);
        }
        left -= piece;
      }
    }
    Check(a, archive_write_close(a), image_path, &out);
    out.file->Flush();
  }
  PutJolietLabel(fs, image_path, labels.joliet);
}

}  // namespace koru::tools
