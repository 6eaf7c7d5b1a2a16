#include "settings/replacement_file.h"

#include "base/error.h"
#include "settings/file_routines.h"
#include "settings/paths.h"

namespace koru {

ReplacementFile::ReplacementFile(platform::Env& env, std::string target)
    : env_(env), target_(std::move(target)) {
  platform::FileSystem& files = env_.files();
  const std::string base = ExtractFilePath(target_) + "~" + ExtractFileName(target_);
  for (int n = 1; n <= kMaxReplacementNames; ++n) {
    const std::string candidate = n == 1 ? base + ".tmp" : base + Format(".%d.tmp", n);
    // A name of ours that is still there was left by an interrupted run: reuse it.
    if (!files.FileExists(candidate) || files.RemoveFile(candidate)) {
      if (!files.DirectoryExists(candidate)) {
        temporary_ = candidate;
        break;
      }
    }
  }
}

ReplacementFile::~ReplacementFile() { Discard(); }

void ReplacementFile::Discard() {
  file_.reset();
  if (made_ && !temporary_.empty()) env_.files().RemoveFile(temporary_);
  made_ = false;
}

platform::File& ReplacementFile::Create() {
  if (temporary_.empty()) throw KoruError(kStreamWriteError);
  platform::OpenOptions options;
  options.access = platform::FileAccess::kReadWrite;
  options.share = platform::FileShare::kNone;
  options.disposition = platform::FileDisposition::kCreateAlways;
  file_ = env_.files().OpenFile(temporary_, options);
  made_ = true;
  return *file_;
}

platform::FileStatus ReplacementFile::CopyFrom(const std::string& source) {
  if (temporary_.empty()) return false;
  made_ = true;
  return env_.files().CopyFileTo(source, temporary_, /*fail_if_exists=*/false);
}

platform::FileStatus ReplacementFile::PutInPlace(std::optional<uint32_t> dos_time) {
  if (!made_) return false;
  platform::FileSystem& files = env_.files();
  if (file_ == nullptr) {
    // A copy made by the system sits in its cache like any write: open it to flush it.
    // It took the source's attributes, and a read-only file (from a disc) opens for
    // reading only.
    ClearReadOnly(env_, temporary_);
    platform::OpenOptions options;
    options.access = platform::FileAccess::kReadWrite;
    options.share = platform::FileShare::kNone;
    file_ = files.OpenFile(temporary_, options);
  }
  // On the disc before the rename, or a crash could leave a renamed empty file.
  file_->Flush();
  file_.reset();
  if (dos_time) files.SetFileDosTime(temporary_, *dos_time);
  // A read-only file of the game is replaced like any other, as Windows would refuse it.
  ClearReadOnly(env_, target_);
  if (platform::FileStatus moved = files.MoveFileOver(temporary_, target_); !moved) {
    Discard();
    return moved;
  }
  made_ = false;
  return true;
}

}  // namespace koru
