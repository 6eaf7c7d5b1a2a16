// vfkit sfx: an executable that carries its archive behind it.
#include <cstdint>
#include <optional>
#include <ostream>

#include "base/error.h"
#include "base/sjis.h"
#include "settings/paths.h"
#include "storage/exe_archive.h"
#include "tools/archive_tool.h"
#include "tools/pe_resource.h"

namespace koru::tools {
namespace {

// Printed for --help and after any usage error.
constexpr const char* kSfxUsage =
    "usage: vfkit sfx EXE ARCHIVE -o OUT [--resource]\n"
    "\n"
    "Copies the executable EXE to OUT and appends ARCHIVE (a complete archive as pack\n"
    "writes it: its directory at its start, one volume, no \".ext\") with the 6-byte\n"
    "trailer, so that OUT carries its archive (vfkit list OUT reads it). OUT may be at\n"
    "most 1 GiB (1073741824 bytes), the most the setup program reads of an executable.\n"
    "\n"
    "With --resource, OUT is a copy of the program EXE (a Windows executable) carrying\n"
    "ARCHIVE as its resource DUMMY of type BINTYPE instead; its image may then take at\n"
    "most 1 GiB, the most a 32-bit setup program can count on mapping.\n"
    "\n"
    "Sign OUT afterwards: an installer carries its archive through signing either way.\n";

// The extension is upper-cased first, so "Setup.exe" matches as ".EXE".
bool IsExecutablePath(const std::string& path) {
  const std::string ext = AsciiUpper(ExtractFileExt(path));
  return ext == ".EXE" || ext == ".SCR";
}

int Sfx(const std::vector<std::string>& raw, CommandContext& context) {
  // Exactly two positionals (EXE and ARCHIVE), "o" takes a value, and "resource" is a bare flag.
  static const CommandSyntax syntax{"sfx", kSfxUsage, 2, 2, {"o"}, {"resource"}};
  int exit_code = kExitOk;
  const auto args = ParseCommandLine(raw, syntax, context, &exit_code);
  if (!args) return exit_code;
  const std::string output = ArgToPath(args->Value("o").value_or(""));
  // The parser does not require -o, so its absence is caught here.
  if (output.empty()) {
    context.err << "vfkit sfx: -o OUT is required\n" << kSfxUsage;
    return kExitUsage;
  }
  const std::string exe = ArgToPath(args->positional()[0]);
  const std::string archive_path = ArgToPath(args->positional()[1]);
  // Compared ignoring case. Otherwise writing OUT would overwrite an input, and the removal of OUT
  // on failure would then delete it.
  if (EqualsIgnoreCase(output, exe) || EqualsIgnoreCase(output, archive_path)) {
    throw KoruError("OUT must differ from EXE and ARCHIVE");
  }
  platform::FileSystem& files = context.env.files();
  if (!files.FileExists(exe)) throw KoruError(Format("%s: no such file", exe.c_str()));
  // Only a self-contained archive file can stand behind an executable: its offsets
  // count from its own first byte.
  if (files.FileExists(ChangeFileExt(archive_path, ".ext")) || IsExecutablePath(archive_path)) {
    throw KoruError(Format("%s: not a self-contained archive (its directory is elsewhere)",
                           archive_path.c_str()));
  }
  {
    // The block confines the opened collection to this check before anything is copied.
    TVrFileCollection archive(context.env);
    OpenExistingArchive(archive, archive_path);
    const TKwBigFileStream* stream = archive.ArchiveFileStream();
    // A stream that is not a volume file stream gives null and passes this check.
    if (stream != nullptr && stream->VolumeCount() > 1) {
      throw KoruError(
          Format("%s: an archive of several volumes cannot be appended", archive_path.c_str()));
    }
  }
  const bool resource = args->Has("resource");
  const std::optional<int64_t> exe_size = files.GetFileSize(exe);
  const std::optional<int64_t> archive_size = files.GetFileSize(archive_path);
  // The size limit applies only without --resource, and only when both sizes could be read.
  if (!resource && exe_size && archive_size && !ArchiveExeFits(*exe_size, *archive_size)) {
    throw KoruError(
        Format("%s: with %s appended it would pass %lld bytes, beyond which the "
               "setup program cannot read an executable",
               exe.c_str(), archive_path.c_str(), static_cast<long long>(kMaxArchiveExeSize)));
  }
  const std::string output_folder = ExtractFilePath(output);
  // The folder part is stripped of its trailing "\" before the folders are created.
  if (!output_folder.empty()) files.MakeDirectories(ExcludeTrailingBackslash(output_folder));
  try {
    if (resource) {
      AddExeResource(context.env, exe, output, "DUMMY", "BINTYPE", archive_path);
    } else {
      // fail_if_exists is false, so an existing OUT is overwritten.
      if (!files.CopyFileTo(exe, output, /*fail_if_exists=*/false)) {
        throw KoruError(Format("%s: cannot copy to %s", exe.c_str(), output.c_str()));
      }
      AppendArchiveToExe(context.env, output, archive_path);
      // Reopening OUT through its trailer proves that the appended archive can be found; if it
      // cannot, the throw removes OUT.
      TVrFileCollection check(context.env);
      OpenExistingArchive(check, output);
    }
  } catch (...) {
    files.RemoveFile(output);
    throw;
  }
  context.out << DisplayPath(output) << ": " << DisplayPath(exe) << " with "
              << DisplayPath(archive_path)
              << (resource ? " as its resource DUMMY\n" : " appended\n");
  return kExitOk;
}

}  // namespace

// The exported entry point for Sfx, which is local to this file.
int RunSfx(const std::vector<std::string>& args, CommandContext& context) {
  return Sfx(args, context);
}

}  // namespace koru::tools
