/*
 * Implements the file system on a POSIX host: a drive path such as "C:\Games" maps to a folder
 * "drive_C/Games" under a root directory, and each name is looked up ignoring ASCII case, as
 * Windows does. An open-file ledger keyed by device and inode records every open and its sharing,
 * so opens, copies, moves and deletions of a file in use fail as they would on Windows. Failed
 * system calls become FileFailure kinds through errno. Files read and write at their own position
 * with pread and pwrite, and the root folder can be created lazily, the first time a drive path is
 * resolved, with queued callbacks run then.
 */
#include "platform/host/host_file_system.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/error.h"
#include "base/sjis.h"
#include "platform/dir_entries.h"
#include "platform/dos_time.h"
#include "platform/host/unique_fd.h"
#include "platform/open_file_ledger.h"
#include "platform/windows_path.h"

namespace koru::platform {
namespace {

// Larger single reads and writes are split: Linux moves at most about 2 GiB per call.
constexpr int64_t kMaxChunk = 1 << 30;

// The one place that turns a failed open into the program's message.
KoruError OpenError(bool creating, const std::string& path) {
  return KoruError(
      Format(creating ? "ファイル %s を作成できません" : "ファイル %s を開けません", path.c_str()));
}

// A failed system call's errno as the kind of failure Windows would report.
FileStatus FailureOf(int error) {
  // Any errno not listed, such as EIO, becomes kOther; the reason text is always strerror's.
  FileFailure failure = FileFailure::kOther;
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      failure = FileFailure::kNotFound;
      break;
    case EBUSY:
    case ETXTBSY:
      failure = FileFailure::kInUse;
      break;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      failure = FileFailure::kAccessDenied;
      break;
    case EEXIST:
      failure = FileFailure::kAlreadyExists;
      break;
    case ENOSPC:
    case EDQUOT:
      failure = FileFailure::kDiskFull;
      break;
  }
  return FileStatus(failure, std::strerror(error));
}

// The status of a system call that returns 0 on success.
FileStatus StatusOf(int result) { return result == 0 ? FileStatus(true) : FailureOf(errno); }

// Follows symbolic links, so a link reports what it leads to; a missing entry or dangling link
// gives nullopt.
std::optional<struct stat> StatOf(const std::string& native) {
  struct stat st;
  if (::stat(native.c_str(), &st) != 0) return std::nullopt;
  return st;
}

// Uses lstat, so a dangling link still counts as existing and NativePath does not swap it for a
// case variant.
bool Exists(const std::string& native) {
  struct stat st;
  return ::lstat(native.c_str(), &st) == 0;
}

// A symbolic link shows as what it leads to, marked as Windows marks a link.
uint32_t LinkBit(int dir, const char* name) {
  // Called with a folder descriptor from ListDirectory and with AT_FDCWD and a full path from
  // GetAttributes.
  struct stat st;
  const bool link = ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
  return link ? static_cast<uint32_t>(kAttrReparsePoint) : 0u;
}

// Only the owner's write bit counts; group and other bits are ignored.
bool IsReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// Device and inode name the file whatever path reached it, so two case spellings or two hard links
// share one ledger entry.
OpenFileLedger::Key KeyOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// Folders get only kAttrDirectory; files always carry kAttrArchive; hidden and system are never
// reported.
uint32_t AttributesOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return kAttrDirectory;
  return kAttrArchive | (IsReadOnly(st) ? static_cast<uint32_t>(kAttrReadOnly) : 0u);
}

// Uses the host's local time zone; fails only when localtime_r cannot convert the time.
std::optional<uint32_t> DosTimeOf(time_t t) {
  struct tm local;
  if (localtime_r(&t, &local) == nullptr) return std::nullopt;
  return PackDosTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec});
}

// True iff two UTF-8 names differ at most in ASCII case. UTF-8 never puts an ASCII byte
// inside a longer character, so this is the Shift-JIS rule (AsciiLower) on the same text.
bool Utf8EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    // Adding 32 maps 'A' to 'Z' onto 'a' to 'z'; all other bytes compare as they are.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// The name in folder that equals utf8_name without regard to ASCII case (the first by
// byte order when several do), in the folder's own spelling.
std::optional<std::string> FindIgnoringCase(const std::string& folder,
                                            const std::string& utf8_name) {
  // An empty folder string stands for the filesystem root, which NativePath passes for a path
  // rooted at "/".
  DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || !Utf8EqualsIgnoringAsciiCase(name, utf8_name)) continue;
    // Keeping the smallest name makes the choice independent of readdir's order: of "Save" and
    // "SAVE", "SAVE" wins since 'A' sorts before 'a'.
    if (!found || name < *found) found = name;
  }
  ::closedir(dir);
  return found;
}

// pwrite leaves the descriptor's offset alone; partial writes are continued, EINTR is retried, and
// a zero-byte write counts as failure so the loop cannot spin.
bool WriteAll(int fd, const char* data, int64_t count, int64_t position) {
  while (count > 0) {
    const ssize_t n = ::pwrite(fd, data, static_cast<size_t>(std::min(count, kMaxChunk)),
                               static_cast<off_t>(position));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    count -= n;
    position += n;
  }
  return true;
}

// Copies size bytes, leaving the holes of a sparse source as holes.
bool CopyData(int in, int out, int64_t size) {
  // SEEK_DATA finds the next data after position; ENXIO means only a hole remains, and any other
  // error treats everything from position on as data.
  std::vector<char> buffer(1 << 20);
  off_t position = 0;
  while (position < size) {
    off_t data = ::lseek(in, position, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // only a hole is left
      data = position;
    }
    off_t hole = ::lseek(in, data, SEEK_HOLE);
    // A file system that cannot report holes is copied as one data run up to size.
    if (hole < 0) hole = static_cast<off_t>(size);
    for (off_t at = data; at < hole;) {
      const ssize_t n = ::pread(in, buffer.data(),
                                static_cast<size_t>(std::min<off_t>(hole - at, buffer.size())), at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      // The source ended early (it shrank while being copied); the copy moves on, and ftruncate
      // below still sets the expected length.
      if (n == 0) break;
      if (!WriteAll(out, buffer.data(), n, at)) return false;
      at += n;
    }
    position = hole;
  }
  // Sets the exact length, which recreates a trailing hole: a 10 MiB source with data only in its
  // first 1 MiB copies 1 MiB, hits ENXIO, then is extended to 10 MiB here.
  return ::ftruncate(out, static_cast<off_t>(size)) == 0;
}

// Keeps its own position for pread and pwrite, and holds its ledger ticket for as long as the file
// object lives.
class HostFile : public File {
 public:
  HostFile(std::string path, UniqueFd fd, std::unique_ptr<LedgerTicket> ticket, bool writable,
           bool write_through)
      : path_(std::move(path)),
        fd_(std::move(fd)),
        ticket_(std::move(ticket)),
        writable_(writable),
        write_through_(write_through) {}

  // Write-through is kept by one fsync when the file closes: O_DSYNC would wait for the
  // disc on every write and makes copying archives of several GiB many times slower.
  ~HostFile() override {
    // Synced only when something was written; a failure is not reported, since a destructor cannot
    // throw.
    if (write_through_ && written_) ::fsync(fd_.get());
  }

  // Loops over short reads until count bytes are read or end of file; fewer bytes are returned
  // only at the end of the file.
  int64_t Read(void* buffer, int64_t count) override {
    char* out = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
      const ssize_t n =
          ::pread(fd_.get(), out + done, static_cast<size_t>(std::min(count - done, kMaxChunk)),
                  static_cast<off_t>(position_ + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw Failed(kFileReadError);
      if (n == 0) break;
      done += n;
    }
    position_ += done;
    return done;
  }

  int64_t Write(const void* buffer, int64_t count) override {
    if (count <= 0) return 0;
    // Cleared so that the overflow case below reports no stale reason from an earlier call.
    errno = 0;
    // Refuses a write whose end position would pass the largest int64_t.
    if (position_ > std::numeric_limits<int64_t>::max() - count ||
        !WriteAll(fd_.get(), static_cast<const char*>(buffer), count, position_)) {
      throw Failed(kFileWriteError);
    }
    written_ = true;
    position_ += count;
    return count;
  }

  int64_t GetSize() override {
    struct stat st;
    if (::fstat(fd_.get(), &st) != 0) throw Failed(kFileReadError);
    return static_cast<int64_t>(st.st_size);
  }

  int64_t GetPosition() override { return position_; }
  // Negative positions clamp to 0; a position past the end is allowed, and a later write there
  // leaves a gap of zero bytes.
  void SetPosition(int64_t position) override { position_ = std::max<int64_t>(position, 0); }

  void SetSize(int64_t size) override {
    errno = 0;
    // A file opened only for reading, or a negative size, fails without calling ftruncate.
    if (!writable_ || size < 0 || ::ftruncate(fd_.get(), static_cast<off_t>(size)) != 0) {
      throw Failed(kFileWriteError);
    }
    written_ = true;
    // Keeps the position within the shortened file.
    if (position_ > size) position_ = size;
  }

  void Flush() override {
    // On a file not opened for writing there is nothing to force, so no sync is attempted.
    if (writable_ && ::fsync(fd_.get()) != 0) throw Failed(kFileWriteError);
  }

 private:
  // The error naming this file, with errno's reason when the system gave one.
  KoruError Failed(const char* format) const {
    // The reason is empty when errno is 0.
    return FileIoError(format, path_, errno != 0 ? std::strerror(errno) : "");
  }

  std::string path_;
  UniqueFd fd_;
  std::unique_ptr<LedgerTicket> ticket_;
  bool writable_;
  bool write_through_;
  bool written_ = false;
  int64_t position_ = 0;
};

}  // namespace

HostFileSystem::HostFileSystem(std::string root, bool make_root_on_use)
    : root_(std::move(root)), ledger_(std::make_shared<OpenFileLedger>()) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
  if (!make_root_on_use) MakeRoot();
}

// Marked before the mkdir calls and callbacks, so a callback that resolves a drive path does not
// re-enter; mkdir errors for folders that already exist are ignored.
void HostFileSystem::MakeRoot() const {
  if (root_made_) return;
  root_made_ = true;
  for (size_t slash = root_.find('/', 1); slash != std::string::npos;
       slash = root_.find('/', slash + 1)) {
    ::mkdir(root_.substr(0, slash).c_str(), 0777);
  }
  ::mkdir(root_.c_str(), 0777);
  ::mkdir((root_ + "/drive_c").c_str(), 0777);
  for (const auto& made : when_root_made_) made();
}

// Runs the callback at once if the root exists, otherwise queues it for MakeRoot.
void HostFileSystem::WhenRootIsMade(std::function<void()> made) {
  if (root_made_) {
    made();
  } else {
    when_root_made_.push_back(std::move(made));
  }
}

HostFileSystem::~HostFileSystem() = default;

// Turns a Windows-form Shift-JIS path into a host UTF-8 path, or nullopt when it is empty or has a
// name Windows refuses; paths without a drive stay relative to the working folder, or to "/" when
// rooted, with their dots left for the host.
std::optional<std::string> HostFileSystem::NativePath(const std::string& path) const {
  if (path.empty()) return std::nullopt;
  const WindowsPath parsed = ParseWindowsPath(path);
  std::string result;
  std::vector<std::string> parts;
  if (parsed.drive != 0) {
    // Names Windows refuses are refused here too, so that what works on the host works
    // on Windows.
    for (const std::string& part : parsed.parts) {
      if (!IsValidWindowsName(part)) return std::nullopt;
    }
    MakeRoot();
    result = root_ + "/drive_" + parsed.drive;
    parts = CollapseDots(parsed.parts);
  } else {
    result = parsed.rooted ? "" : ".";
    parts = parsed.parts;
  }
  bool missing = false;
  for (const std::string& part : parts) {
    const std::string name = SjisToUtf8(part);
    std::string candidate = result + "/" + name;
    // For each name that does not exist as spelt, a case-insensitive match from the folder is
    // used, so "C:\GAMES\save.dat" can reach "drive_C/Games/Save.dat"; once a name is missing the
    // rest are not searched.
    if (!missing && part != "." && part != ".." && !Exists(candidate)) {
      if (auto match = FindIgnoringCase(result, name)) {
        candidate = result + "/" + *match;
      } else {
        missing = true;  // nothing below a missing folder can exist
      }
    }
    result = std::move(candidate);
  }
  // Only a rooted path with no names leaves result empty.
  if (result.empty()) return "/";
  // Kept so that "x.txt\" names no file, as on Windows.
  if (parsed.trailing && !parts.empty()) result += '/';
  return result;
}

std::unique_ptr<File> HostFileSystem::OpenFile(const std::string& path,
                                               const OpenOptions& options) {
  // Both kCreateAlways and kOpenAlways create a missing file.
  const bool creating = options.disposition != FileDisposition::kOpenExisting;
  const auto native = NativePath(path);
  if (!native) throw OpenError(creating, path);
  const OpenRecord record = MakeOpenRecord(options);
  const auto existing = StatOf(*native);
  // Checked from the mode bits before opening, so a read-only file refuses writers even for a
  // process whose rights would override the bits.
  if (existing) {
    if (S_ISDIR(existing->st_mode)) throw OpenError(creating, path);
    if (record.write && IsReadOnly(*existing)) throw OpenError(creating, path);
  } else if (!creating) {
    throw OpenError(creating, path);
  }
  // No O_TRUNC here: truncating waits until the ledger has accepted this opener.
  int flags = O_CLOEXEC | (creating ? O_CREAT : 0);
  if (record.read && record.write) {
    flags |= O_RDWR;
  } else {
    flags |= record.write ? O_WRONLY : O_RDONLY;
  }
  UniqueFd fd(::open(native->c_str(), flags, 0666));
  struct stat st;
  // The opened descriptor is checked again, and its key used, because the entry can change between
  // the stat above and the open.
  if (!fd || ::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) throw OpenError(creating, path);
  // TryOpen gives null when the access and sharing of current openers exclude this one.
  auto ticket = ledger_->TryOpen(KeyOf(st), record);
  if (!ticket) throw OpenError(creating, path);
  // Truncated only now that the sharing rules allow this opener.
  if (options.disposition == FileDisposition::kCreateAlways && ::ftruncate(fd.get(), 0) != 0) {
    throw OpenError(creating, path);
  }
  return std::make_unique<HostFile>(path, std::move(fd), std::move(ticket), record.write,
                                    options.write_through);
}

// Links are followed; an unmappable or missing path gives false.
bool HostFileSystem::FileExists(const std::string& path) {
  const auto native = NativePath(path);
  const auto st = native ? StatOf(*native) : std::nullopt;
  return st && !S_ISDIR(st->st_mode);
}

bool HostFileSystem::DirectoryExists(const std::string& path) {
  const auto native = NativePath(path);
  const auto st = native ? StatOf(*native) : std::nullopt;
  return st && S_ISDIR(st->st_mode);
}

std::optional<uint32_t> HostFileSystem::GetAttributes(const std::string& path) {
  const auto native = NativePath(path);
  const auto st = native ? StatOf(*native) : std::nullopt;
  if (!st) return std::nullopt;
  // The other attributes describe the link's target, the link bit the entry itself.
  return AttributesOf(*st) | LinkBit(AT_FDCWD, native->c_str());
}

FileStatus HostFileSystem::SetAttributes(const std::string& path, uint32_t attributes) {
  const auto native = NativePath(path);
  const auto st = native ? StatOf(*native) : std::nullopt;
  if (!st) return FileFailure::kNotFound;
  // Only read-only has a host equivalent (the owner's write bit); the others are dropped.
  if (S_ISDIR(st->st_mode)) return true;
  const mode_t mode =
      (attributes & kAttrReadOnly) != 0 ? (st->st_mode & ~0222) : (st->st_mode | S_IWUSR);
  return StatusOf(::chmod(native->c_str(), mode & 07777));
}

std::optional<uint32_t> HostFileSystem::GetFileDosTime(const std::string& path) {
  const auto native = NativePath(path);
  const auto st = native ? StatOf(*native) : std::nullopt;
  if (!st || S_ISDIR(st->st_mode)) return std::nullopt;
  // Only whole seconds of the modification time are passed on.
  return DosTimeOf(st->st_mtim.tv_sec);
}

FileStatus HostFileSystem::SetFileDosTime(const std::string& path, uint32_t dos_time) {
  const auto native = NativePath(path);
  const auto st = native ? StatOf(*native) : std::nullopt;
  const auto civil = UnpackDosTime(dos_time);
  // A missing file is reported as kNotFound before an invalid DOS time is considered.
  if (!st) return FileFailure::kNotFound;
  if (S_ISDIR(st->st_mode) || !civil) return false;
  struct tm local = {};
  local.tm_year = civil->year - 1900;
  local.tm_mon = civil->month - 1;
  local.tm_mday = civil->day;
  local.tm_hour = civil->hour;
  local.tm_min = civil->minute;
  local.tm_sec = civil->second;
  // -1 lets mktime decide whether daylight saving applies to that date.
  local.tm_isdst = -1;
  const time_t t = ::mktime(&local);
  if (t == static_cast<time_t>(-1)) return false;
  struct timespec times[2];
  // UTIME_OMIT leaves the access time unchanged; only the modification time is set.
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = t;
  times[1].tv_nsec = 0;
  return StatusOf(::utimensat(AT_FDCWD, native->c_str(), times, 0));
}

std::optional<int64_t> HostFileSystem::GetFileSize(const std::string& path) {
  const auto native = NativePath(path);
  const auto st = native ? StatOf(*native) : std::nullopt;
  if (!st || S_ISDIR(st->st_mode)) return std::nullopt;
  return static_cast<int64_t>(st->st_size);
}

FileStatus HostFileSystem::CopyFileTo(const std::string& source, const std::string& target,
                                      bool fail_if_exists) {
  const auto from = NativePath(source);
  const auto to = NativePath(target);
  const auto source_stat = from ? StatOf(*from) : std::nullopt;
  if (!source_stat) return FileFailure::kNotFound;
  // A folder source or an unmappable target fails with no specific kind.
  if (S_ISDIR(source_stat->st_mode) || !to) return false;
  if (const auto target_stat = StatOf(*to)) {
    if (fail_if_exists) return FileFailure::kAlreadyExists;
    if (S_ISDIR(target_stat->st_mode) || IsReadOnly(*target_stat))
      return FileFailure::kAccessDenied;
    // Copying a file onto itself would truncate the source with O_TRUNC below, so it is refused.
    if (KeyOf(*target_stat) == KeyOf(*source_stat)) return false;
    if (ledger_->IsOpen(KeyOf(*target_stat))) return FileFailure::kInUse;
  }
  // Others may keep the source open for reading and writing meanwhile.
  OpenRecord reader;
  // Reading while sharing read and write, so other openers of the source do not block the copy.
  reader.read = reader.share_read = reader.share_write = true;
  auto reading = ledger_->TryOpen(KeyOf(*source_stat), reader);
  if (!reading) return FileFailure::kInUse;
  UniqueFd in(::open(from->c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return FailureOf(errno);
  UniqueFd out(::open(to->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!out) return FailureOf(errno);
  // The copy receives the source's access and modification times and its permission bits.
  struct timespec times[2] = {source_stat->st_atim, source_stat->st_mtim};
  if (!CopyData(in.get(), out.get(), static_cast<int64_t>(source_stat->st_size)) ||
      ::futimens(out.get(), times) != 0 || ::fchmod(out.get(), source_stat->st_mode & 07777) != 0) {
    // Like CopyFile, a failed copy leaves no half-written target.
    const FileStatus failed = FailureOf(errno);
    out.reset();
    ::unlink(to->c_str());
    return failed;
  }
  return true;
}

FileStatus HostFileSystem::MoveFileTo(const std::string& source, const std::string& target) {
  const auto from = NativePath(source);
  const auto to = NativePath(target);
  if (!from || !to) return false;
  struct stat source_stat;
  // lstat, so a symbolic link is moved itself rather than what it leads to.
  if (::lstat(from->c_str(), &source_stat) != 0) return FailureOf(errno);
  // Folders are not checked against the ledger; an open file blocks its move.
  if (!S_ISDIR(source_stat.st_mode) && ledger_->IsOpen(KeyOf(source_stat)))
    return FileFailure::kInUse;
  struct stat target_stat;
  if (::lstat(to->c_str(), &target_stat) == 0) {
    // The target resolves to the same entry when NativePath found the source under another case,
    // as for moving "save.dat" to "SAVE.DAT"; then the entry is renamed to the spelling given.
    if (KeyOf(target_stat) != KeyOf(source_stat)) return FileFailure::kAlreadyExists;
    // The same entry under another case: a rename to the case as given.
    const size_t cut = to->find_last_of('/');
    const WindowsPath parsed = ParseWindowsPath(target);
    if (cut == std::string::npos || parsed.parts.empty()) return false;
    // Replaces only the last component of the resolved path with the caller's spelling, converted
    // to UTF-8.
    const std::string given = to->substr(0, cut + 1) + SjisToUtf8(parsed.parts.back());
    return StatusOf(::rename(from->c_str(), given.c_str()));
  }
  // RENAME_NOREPLACE fails with EEXIST if a target appeared since the lstat above.
  if (::renameat2(AT_FDCWD, from->c_str(), AT_FDCWD, to->c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  // EINVAL here means the file system lacks the flag; the plain rename is used only while the
  // target is still absent.
  if (errno == EINVAL && ::access(to->c_str(), F_OK) != 0) {
    // A file system without RENAME_NOREPLACE; the target was checked above.
    if (::rename(from->c_str(), to->c_str()) == 0) return true;
  }
  // Only EXDEV for a file goes on to copy and delete; any other error, or a folder on another
  // volume, fails.
  if (errno != EXDEV || S_ISDIR(source_stat.st_mode)) return FailureOf(errno);
  // Another volume: files move by copy and delete, as MoveFile does.
  if (FileStatus copied = CopyFileTo(source, target, true); !copied) return copied;
  return StatusOf(::unlink(from->c_str()));
}

FileStatus HostFileSystem::MoveFileOver(const std::string& source, const std::string& target) {
  const auto from = NativePath(source);
  const auto to = NativePath(target);
  if (!from || !to) return false;
  struct stat source_stat;
  if (::lstat(from->c_str(), &source_stat) != 0) return FailureOf(errno);
  if (S_ISDIR(source_stat.st_mode)) return FileFailure::kAccessDenied;
  if (ledger_->IsOpen(KeyOf(source_stat))) return FileFailure::kInUse;
  struct stat target_stat;
  // When both resolve to the same entry, rename does nothing and succeeds, as rename(2) does for
  // two links to one file.
  if (::lstat(to->c_str(), &target_stat) == 0 && KeyOf(target_stat) != KeyOf(source_stat)) {
    // Windows refuses to replace these; rename(2) would not.
    if (S_ISDIR(target_stat.st_mode) || IsReadOnly(target_stat)) return FileFailure::kAccessDenied;
    if (ledger_->IsOpen(KeyOf(target_stat))) return FileFailure::kInUse;
  }
  // rename(2) replaces atomically and fails with EXDEV across volumes, as wanted.
  return StatusOf(::rename(from->c_str(), to->c_str()));
}

FileStatus HostFileSystem::RemoveFile(const std::string& path) {
  const auto native = NativePath(path);
  const auto st = native ? StatOf(*native) : std::nullopt;
  if (!st) return FileFailure::kNotFound;
  // unlink ignores a file's mode bits, so read-only files are refused here to match Windows.
  if (S_ISDIR(st->st_mode) || IsReadOnly(*st)) return FileFailure::kAccessDenied;
  if (ledger_->IsOpen(KeyOf(*st))) return FileFailure::kInUse;
  return StatusOf(::unlink(native->c_str()));
}

FileStatus HostFileSystem::MakeDirectory(const std::string& path) {
  const auto native = NativePath(path);
  if (!native) return false;
  // The host's umask reduces these permission bits.
  return StatusOf(::mkdir(native->c_str(), 0777));
}

FileStatus HostFileSystem::MakePrivateDirectory(const std::string& path) {
  const auto native = NativePath(path);
  if (!native) return false;
  // 0700 leaves the folder to its owner; mkdir fails with EEXIST for any existing entry, which
  // FailureOf turns into kAlreadyExists.
  return StatusOf(::mkdir(native->c_str(), 0700));
}

FileStatus HostFileSystem::RemoveDirectoryAt(const std::string& path) {
  const auto native = NativePath(path);
  const auto st = native ? StatOf(*native) : std::nullopt;
  if (!st) return FileFailure::kNotFound;
  // A file at that path fails with no specific kind; a non-empty folder fails through rmdir's
  // errno.
  if (!S_ISDIR(st->st_mode)) return false;
  return StatusOf(::rmdir(native->c_str()));
}

std::vector<DirEntry> HostFileSystem::ListDirectory(const std::string& folder) {
  std::vector<DirEntry> entries;
  const auto native = NativePath(folder);
  if (!native) return entries;
  DIR* dir = ::opendir(native->c_str());
  if (dir == nullptr) return entries;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // Entries are described by what they lead to; a dangling link falls back to its own lstat.
    if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0 &&
        ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      continue;
    }
    DirEntry item;
    // Names come back in Shift-JIS; folders report size 0, and a time that cannot be converted
    // gives dos_time 0.
    item.name = Utf8ToSjis(name);
    item.attributes = AttributesOf(st) | LinkBit(::dirfd(dir), entry->d_name);
    item.size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
    item.dos_time = DosTimeOf(st.st_mtim.tv_sec).value_or(0);
    entries.push_back(std::move(item));
  }
  ::closedir(dir);
  SortDirEntries(&entries);
  return entries;
}

std::optional<uint64_t> HostFileSystem::FreeBytes(const std::string& path) {
  const auto native = NativePath(path);
  if (!native) return std::nullopt;
  // A folder that does not exist yet (an install folder being chosen) answers for the
  // volume of its nearest existing parent.
  std::string at = *native;
  // Walks up one name at a time: for a missing "/r/drive_C/Games/New" it asks for
  // "/r/drive_C/Games"; a path directly under "/" that fails gives nullopt without trying "/".
  while (true) {
    struct statvfs info;
    if (::statvfs(at.c_str(), &info) == 0) {
      // f_bavail counts the blocks an unprivileged caller may use; f_frsize is their size in
      // bytes.
      return static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
    }
    const size_t cut = at.find_last_of('/');
    if (cut == std::string::npos || cut == 0 || at.size() <= 1) return std::nullopt;
    at.resize(cut);
  }
}

// The host has no short names, so every path comes back unchanged.
std::string HostFileSystem::ShortPathName(const std::string& path) { return path; }

}  // namespace koru::platform
