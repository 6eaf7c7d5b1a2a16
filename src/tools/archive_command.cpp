// vfkit archive commands: the dispatcher and the helpers they share.
#include <cstdio>
#include <ostream>

#include "base/error.h"
#include "base/sjis.h"
#include "platform/dos_time.h"
#include "tools/archive_tool.h"

namespace koru::tools {

// A function-local static, built on the first call and shared by every caller; each of its eight
// names is one that RunArchiveCommand dispatches.
const std::vector<std::string>& ArchiveCommandNames() {
  static const std::vector<std::string> names = {"pack",   "list",  "extract", "cat",
                                                 "verify", "merge", "sfx",     "make-disc"};
  return names;
}

int RunArchiveCommand(const std::string& command, const std::vector<std::string>& args,
                      CommandContext& context) {
  // Only KoruError is caught here, so any other exception leaves this function. A command that
  // fails with KoruError gets one line, "vfkit <command>: <message>", on the error stream and the
  // exit code kExitError.
  try {
    if (command == "list") return RunList(args, context);
    if (command == "cat") return RunCat(args, context);
    if (command == "verify") return RunVerify(args, context);
    if (command == "extract") return RunExtract(args, context);
    if (command == "pack") return RunPack(args, context);
    if (command == "merge") return RunMerge(args, context);
    if (command == "sfx") return RunSfx(args, context);
    if (command == "make-disc") return RunMakeDisc(args, context);
  } catch (const KoruError& error) {
    context.err << "vfkit " << command << ": " << error.Utf8() << "\n";
    return kExitError;
  }
  // Reached only when no name matched, because every matching branch returns.
  context.err << "vfkit: unknown command '" << command << "'\n";
  return kExitUsage;
}

std::unique_ptr<ArgParser> ParseCommandLine(const std::vector<std::string>& args,
                                            const CommandSyntax& syntax, CommandContext& context,
                                            int* exit_code) {
  // Returns null with *exit_code set when help was asked for or the line is wrong, so a caller
  // just returns that code; otherwise returns the parser and leaves *exit_code alone.
  auto parser = std::make_unique<ArgParser>(args, syntax.value_options);
  // Help is honoured only when the parser itself succeeded, and before the option and count
  // checks, so "vfkit sfx --help" prints the usage even without its two arguments.
  if (parser->ok() && (parser->Has("help") || parser->Has("h"))) {
    context.out << syntax.usage;
    *exit_code = kExitOk;
    return nullptr;
  }
  std::string problem = parser->error();
  if (problem.empty()) {
    std::vector<std::string> flags = syntax.flags;
    // "help" and "h" join the command's flags so that Unknown does not report them.
    flags.insert(flags.end(), {"help", "h"});
    const std::vector<std::string> unknown = parser->Unknown(flags);
    const size_t count = parser->positional().size();
    if (!unknown.empty()) {
      problem = "unknown option --" + unknown.front();
    } else if (count < syntax.min_positional || count > syntax.max_positional) {
      problem = count < syntax.min_positional ? "missing argument" : "too many arguments";
    }
  }
  if (problem.empty()) return parser;
  context.err << "vfkit " << syntax.name << ": " << problem << "\n" << syntax.usage;
  *exit_code = kExitUsage;
  return nullptr;
}

void OpenExistingArchive(TVrFileCollection& archive, const std::string& path) {
  // OpenArchive takes a missing file for a folder of loose files; a command that reads
  // an archive wants to hear that it is not there.
  if (!archive.env().files().FileExists(path)) {
    throw KoruError(Format("%s: no such archive file", path.c_str()));
  }
  archive.Open(path);
  // A null data stream after Open means nothing was opened as an archive from path.
  if (archive.ArchiveStream() == nullptr) {
    throw KoruError(Format("%s: not an archive", path.c_str()));
  }
}

bool IsEndMarkerAt(const TVrFileCollection& archive, int index) {
  // The end marker counts only as the last entry; an entry of that name at any other index is not
  // taken for it.
  return index == archive.Count() - 1 && archive.Entry(index).Name() == kEndMarkerName;
}

std::string FormatDosTime(uint32_t dos_time) {
  char text[32];
  // 0 means no time was recorded.
  if (dos_time == 0) return "-";
  const std::optional<platform::CivilTime> t = platform::UnpackDosTime(dos_time);
  if (!t) {
    // A value UnpackDosTime rejects is shown in hex rather than dropped; both forms take 19
    // characters, well inside the 32-byte buffer.
    std::snprintf(text, sizeof text, "invalid(0x%08X)", static_cast<unsigned>(dos_time));
  } else {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t->year, t->month, t->day,
                  t->hour, t->minute, t->second);
  }
  return text;
}

std::string DisplayPath(const std::string& sjis_path) {
#if defined(_WIN32)
  return DisplayName(sjis_path);
#else
  // Outside Windows, "\" becomes "/" for display, e.g. "bg\a.mur" becomes "bg/a.mur"; a path with
  // a drive letter such as "C:\x" is kept as it is.
  const bool has_drive = sjis_path.size() >= 2 && sjis_path[1] == ':';
  return DisplayName(has_drive ? sjis_path : ReplaceChar(sjis_path, '\\', '/'));
#endif
}

std::string DisplayName(const std::string& sjis) {
  std::string utf8 = SjisToUtf8(sjis);
  // Names come from the archive: keep terminal control sequences out of the listing.
  for (char& c : utf8) {
    // The cast makes the test apply to bytes below 0x20; the bytes of multibyte UTF-8 characters
    // are 0x80 or above and stay untouched.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return utf8;
}

ArchiveProgressHandler EntryProgress(ProgressBar& bar) {
  // bar is held by reference and must outlive the handler. It shows index + 1 of count, so the
  // first entry reads 1, and it never sets abort, so it never cancels.
  return [&bar](TVrFile&, int64_t, int index, int count, bool&) { bar.Update(index + 1, count); };
}

platform::OpenOptions ReadOptions() {
  platform::OpenOptions options;
  options.access = platform::FileAccess::kRead;
  // Other openers may read the file while it is open here, but not write it.
  options.share = platform::FileShare::kRead;
  return options;
}

platform::OpenOptions CreateOptions() {
  platform::OpenOptions options;
  options.access = platform::FileAccess::kWrite;
  options.share = platform::FileShare::kRead;
  // kCreateAlways replaces any file already at the path.
  options.disposition = platform::FileDisposition::kCreateAlways;
  return options;
}

}  // namespace koru::tools
