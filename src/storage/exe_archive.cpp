/*
 * Builds and finds executables that carry an archive. AppendArchiveToExe writes an archive file's
 * bytes after an executable, then the trailer: the executable's old size as a 32-bit start,
 * followed by the marker. FindArchiveExe scans a folder's executables and keeps those whose
 * trailer is marked. It opens each one through TVrFileCollection, which finds the directory from
 * the same trailer, and compares the title in its "install.dat".
 */
#include "storage/exe_archive.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "base/binary_io.h"
#include "base/error.h"
#include "base/sjis.h"
#include "settings/folders.h"
#include "settings/install_set.h"
#include "settings/stream_copy.h"
#include "storage/exe_trailer.h"
#include "storage/vrfiles.h"

namespace koru {
namespace {

constexpr char kTrailerMarker[2] = {'k', 'r'};
constexpr int64_t kTrailerSize = 6;

platform::OpenOptions ReadOptions() {
  platform::OpenOptions options;
  options.access = platform::FileAccess::kRead;
  options.share = platform::FileShare::kRead;
  return options;
}

bool HasTrailerMarker(platform::FileSystem& files, const std::string& path) {
  std::unique_ptr<platform::File> file = files.OpenFile(path, ReadOptions());
  return LocateExeTrailer(*file).marked;
}

std::string TitleOfArchive(platform::Env& env, const std::string& path) {
  TVrFileCollection archive(env);
  archive.Open(path);
  MemoryStream settings_bytes;
  LoadEntry(archive, settings_bytes, "install.dat");
  TKoruInstallSet settings;
  settings.LoadFromStream(settings_bytes);
  return settings.Title;
}

}  // namespace

// Written as a subtraction, so the sizes are never added together; a negative size, or an archive
// large enough to push the right side below zero, gives false.
bool ArchiveExeFits(int64_t exe_size, int64_t archive_size) {
  return exe_size >= 0 && archive_size >= 0 &&
         exe_size <= kMaxArchiveExeSize - kTrailerSize - archive_size;
}

void AppendArchiveToExe(platform::Env& env, const std::string& exe_path,
                        const std::string& archive_path) {
  platform::FileSystem& files = env.files();
  platform::OpenOptions exe_options;
  exe_options.access = platform::FileAccess::kReadWrite;
  exe_options.share = platform::FileShare::kRead;
  std::unique_ptr<platform::File> exe = files.OpenFile(exe_path, exe_options);
  std::unique_ptr<platform::File> archive = files.OpenFile(archive_path, ReadOptions());
  // The executable's size before appending is where the archive will begin, and it is the start
  // the trailer records.
  const int64_t start = exe->GetSize();
  if (!ArchiveExeFits(start, archive->GetSize())) {
    throw KoruError(Format(kArchiveExeTooLargeError, exe_path.c_str()));
  }
  exe->SetPosition(start);
  archive->SetPosition(0);
  // An empty archive skips the copy but still gets a trailer, whose start then equals the
  // executable's old size.
  if (archive->GetSize() > 0) CopyStreamData(*exe, *archive, archive->GetSize());
  WriteInt32(*exe, static_cast<int32_t>(start));
  exe->WriteExact(kTrailerMarker, 2);
  exe->Flush();
}

std::string FindArchiveExe(platform::Env& env, const std::string& folder,
                           const std::string& title) {
  std::vector<std::string> candidates;
  ListFolder(env, folder, kListAllFilesMask, /*plain=*/true, ".exe", /*clear=*/false,
             /*mark=*/false, /*recurse=*/false, candidates, /*clear_list=*/true);
  // Any stable order will do; by name it is the same on every platform.
  std::sort(candidates.begin(), candidates.end(),
            [](const std::string& a, const std::string& b) { return CompareIgnoreCase(a, b) < 0; });
  // Errors are kept instead of thrown at once, so one unreadable executable does not hide a later
  // match.
  std::optional<KoruError> first_error;
  for (const std::string& path : candidates) {
    try {
      if (!HasTrailerMarker(env.files(), path)) continue;
      if (TitleOfArchive(env, path) == title) return path;
    } catch (const KoruError& error) {
      if (!first_error) first_error = error;
    }
  }
  if (first_error) throw *first_error;
  return std::string();
}

}  // namespace koru
