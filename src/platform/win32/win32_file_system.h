/*
 * Declares the Windows implementation of the platform file system, whose operations are defined in
 * win32_file_system.cpp and pass each path through Wide before calling the system.
 */
#pragma once

#include "platform/file_system.h"

namespace koru::platform {

// Files and folders through the W functions of kernel32, paths converted from code
// page 932.
class Win32FileSystem : public FileSystem {
 public:
  // Unlike the other operations, failure here throws rather than returning a status.
  std::unique_ptr<File> OpenFile(const std::string& path, const OpenOptions& options) override;
  bool FileExists(const std::string& path) override;
  bool DirectoryExists(const std::string& path) override;
  std::optional<uint32_t> GetAttributes(const std::string& path) override;
  FileStatus SetAttributes(const std::string& path, uint32_t attributes) override;
  std::optional<uint32_t> GetFileDosTime(const std::string& path) override;
  FileStatus SetFileDosTime(const std::string& path, uint32_t dos_time) override;
  std::optional<int64_t> GetFileSize(const std::string& path) override;
  // A read-only target fails before any copying, as an existing file when fail_if_exists is set
  // and as access denied otherwise.
  FileStatus CopyFileTo(const std::string& source, const std::string& target,
                        bool fail_if_exists) override;
  FileStatus MoveFileTo(const std::string& source, const std::string& target) override;
  // Replaces target in one rename; a folder source or read-only target fails.
  FileStatus MoveFileOver(const std::string& source, const std::string& target) override;
  FileStatus RemoveFile(const std::string& path) override;
  FileStatus MakeDirectory(const std::string& path) override;
  FileStatus MakePrivateDirectory(const std::string& path) override;
  FileStatus RemoveDirectoryAt(const std::string& path) override;
  std::vector<DirEntry> ListDirectory(const std::string& folder) override;
  std::optional<uint64_t> FreeBytes(const std::string& path) override;
  // Returns path unchanged when the system yields no short form.
  std::string ShortPathName(const std::string& path) override;
};

}  // namespace koru::platform
