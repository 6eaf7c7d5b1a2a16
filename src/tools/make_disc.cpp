// vfkit make-disc. A disc folder holds install.dat (the settings, with DiscIndex set to
// the disc), game.dat (every game file that is not a loose file, plus "install.dat" as an
// entry for the launcher) and the loose files named in ExtraFiles, copied beside them.
#include "tools/make_disc.h"

#include <nlohmann/json.hpp>
#include <ostream>

#include "base/error.h"
#include "base/sjis.h"
#include "settings/paths.h"
#include "storage/vrfiles.h"
#include "tools/archive_files.h"
#include "tools/archive_tool.h"
#include "tools/disc_image.h"
#include "tools/disc_split.h"
#include "tools/settings_json.h"

namespace koru::tools {
namespace {

constexpr const char* kMakeDiscUsage =
    "usage: vfkit make-disc GAME-FOLDER SETTINGS.json -o OUT-DIR [options]\n"
    "\n"
    "Lays out complete disc folders from the game files in GAME-FOLDER and the install\n"
    "settings in SETTINGS.json (the form 'vfkit settings show' prints):\n"
    "  install.dat   the settings, version 108, DiscIndex set to the disc\n"
    "  game.dat      every game file that is not a loose file, plus \"install.dat\"\n"
    "  loose files   the files named in ExtraFiles (relative names, letter case\n"
    "                ignored; written to install.dat in lower case), copied beside them\n"
    "\n"
    "One disc (DiscCount 0 or 1): GAME-FOLDER holds the files and OUT-DIR becomes the disc\n"
    "(OUT-DIR/disc1 with --iso or --disc-size).\n"
    "Several discs (DiscCount N > 1): GAME-FOLDER holds only the folders disc1 ... discN,\n"
    "each with the files of that disc; OUT-DIR/disc1 ... OUT-DIR/discN are written.\n"
    "Split by capacity (--disc-size, DiscCount 0 or 1 in SETTINGS.json): the loose files\n"
    "go on disc 1, the game.dat entries follow in order over as many discs as needed (an\n"
    "entry named koru.kpb last, so that it is on the last disc; BackImage on disc 1), and\n"
    "each disc's install.dat says its DiscIndex and the sizes of every disc. A disc is\n"
    "counted as its image: whole 2048-byte sectors plus the image's own overhead.\n"
    "\n"
    "Per-disc sizes (DiscProgSizes, DiscDataSizes, DiscSoundSizes, DiscMovieSizes) left 0\n"
    "are measured: what the file takes on the disc (stored bytes in game.dat, file size of\n"
    "a loose file). Sound (.mp2 .mp3 .wma .wav .mid .ogg) and movie (.avi .wmv .asf .mpg\n"
    ".mpeg) by extension; program: other loose files and .exe/.dll entries; data: the\n"
    "rest. Totals (ProgSize ...) left 0 become the sums over the discs. With ExtractFiles\n"
    "the loose files are stored in game.dat too, as separate files.\n"
    "  --setup PROGRAM       lay PROGRAM (the setup program) on every disc as setup.exe,\n"
    "                        and as install.exe among the loose files (added to\n"
    "                        ExtraFiles), so that an installed game has its uninstaller\n"
    "  --separate PATTERN    mark matching game.dat entries as separate files (see pack)\n"
    "  --separate-list FILE  patterns, one a line\n"
    "  --force               write into an OUT-DIR that is not empty\n"
    "  --disc-size SIZE      spread the game over discs of SIZE bytes (K, M, G: times\n"
    "                        1024), or cd (700 MiB) or dvd (4,700,000,000 bytes)\n"
    "  --iso                 also write each disc as an ISO 9660 image with Joliet names,\n"
    "                        OUT-DIR/disc1.iso ...; a name longer than 64 characters is\n"
    "                        an error\n"
    "  --volume-label TEXT   the images' volume label (default: Title). Joliet label: its\n"
    "                        first 16 characters; primary label: its letters (upper-\n"
    "                        cased), digits and \"_\", other runs of characters as one\n"
    "                        \"_\", at most 32 (CDROM when none is left). With several\n"
    "                        discs both are cut to make room for \" N\" and \"_N\", the\n"
    "                        disc number\n";

constexpr const char* kSettingsName = "install.dat";
constexpr const char* kArchiveName = "game.dat";
// The setup program on a disc, and its copy among the loose files that an installation
// keeps as the game's uninstaller.
constexpr const char* kSetupName = "setup.exe";
// With --setup, PlanDisc refuses a game file of this name, since the setup program itself is laid
// down under it.
constexpr const char* kUninstallerName = "install.exe";

// Reads the whole file into a string. A negative size or one above 64 << 20 bytes (67,108,864) is
// refused before anything is allocated.
std::string ReadTextFile(platform::Env& env, const std::string& path) {
  std::unique_ptr<platform::File> file = env.files().OpenFile(path, ReadOptions());
  const int64_t size = file->GetSize();
  constexpr int64_t kMaxSettingsJson = 64 << 20;
  if (size < 0 || size > kMaxSettingsJson) {
    throw KoruError(Format("%s: too large for a settings file", path.c_str()));
  }
  std::string text(static_cast<size_t>(size), '\0');
  file->ReadExact(text.data(), size);
  return text;
}

// A JSON syntax error becomes a KoruError naming the file. The parser's UTF-8 message is converted
// to Shift-JIS to match the path beside it.
TKoruInstallSet LoadSettingsJson(platform::Env& env, const std::string& path) {
  nlohmann::json json;
  try {
    json = nlohmann::json::parse(ReadTextFile(env, path));
  } catch (const nlohmann::json::exception& error) {
    throw KoruError(Format("%s: %s", path.c_str(), Utf8ToSjis(error.what()).c_str()));
  }
  TKoruInstallSet settings = InstallSetFromJson(json);
  // ExtraFiles names are brought into the relative-name form used for game files: '/' becomes '\'
  // and the name is lower-cased, e.g. "Bin/Game.EXE" becomes "bin\game.exe".
  for (std::string& name : settings.ExtraFiles) name = AsciiLower(ReplaceChar(name, '/', '\\'));
  // DiscCount 0 (or less) means one disc. It is set through SetDiscCount, the same way Split later
  // changes the count.
  if (settings.DiscCount < 1) settings.SetDiscCount(1);
  return settings;
}

// Names a loose file may not have: the disc's own files.
bool IsDiscFileName(const std::string& name) {
  // Case is ignored. Besides the four fixed names, any "game." with exactly three digits counts:
  // "GAME.001" is a disc file name, while "game.01" (7 characters) and "game.1x2" are not.
  const std::string lower = AsciiLower(name);
  if (lower == kSettingsName || lower == kArchiveName || lower == "game.ext" ||
      lower == kSetupName) {
    return true;
  }
  return lower.size() == 8 && lower.compare(0, 5, "game.") == 0 &&
         lower.find_first_not_of("0123456789", 5) == std::string::npos;
}

// A big stream that only counts what is written to it, to learn the stored size of an
// entry without keeping its bytes.
class CountingStream : public TKwBigStream {
 public:
  int64_t GetSize() override { return size_; }
  int64_t GetPosition() override { return size_; }
  int64_t Write(const void*, int64_t count) override { return Count(count); }
  int64_t CopyFromBig(TKwBigStream& source, int64_t count) override {
    if (count == 0) count = source.GetSize();
    source.SetPosition(source.GetPosition() + count);
    return Count(count);
  }
  int64_t CopyFromStream(Stream& source, int64_t count) override {
    if (count == 0) {
      count = source.GetSize();
      source.SetPosition(count);
    } else {
      source.SetPosition(source.GetPosition() + count);
    }
    return Count(count);
  }

 private:
  int64_t Count(int64_t count) {
    size_ += count;
    return count;
  }
  int64_t size_ = 0;
};

// loose: named in ExtraFiles and copied beside game.dat. in_archive: an entry of game.dat, which
// is true for every non-loose file and for loose files only under ExtractFiles. separate: becomes
// the entry's SeparateFile flag.
struct DiscFile {
  std::string name;  // relative, "\" between folders
  bool loose = false;
  bool in_archive = false;
  bool separate = false;
  // Where the file comes from when not from the disc's game folder (the setup program).
  std::string source;
  // Measured: bytes of the file, and bytes it takes in game.dat (-1 when not measured).
  int64_t size = 0;
  // Set by MeasureFiles for entries of game.dat. It stays -1 for files that are only loose.
  int64_t stored = -1;
};

// What make-disc writes besides the folders.
struct DiscOptions {
  // With disc_size > 0, Measure always runs and calls Split, and WriteImage checks each image
  // against this value.
  int64_t disc_size = 0;  // 0: no split
  bool iso = false;
  std::string volume_label;  // Shift-JIS; empty: the title
};

// sizes collects the measured bytes per component for this disc. Measure fills it, and
// FillComponentSizes uses it only where the settings left 0.
struct Disc {
  std::string source;  // folder of the disc's game files, with "\"
  std::string target;  // disc folder to write, with "\"
  std::vector<DiscFile> files;
  DiscSizes sizes;
};

// Calls must come in the order RunMakeDisc uses: Plan, then Measure, then Write, then Warn, then
// Report. Plan fills discs_ from the folders. Measure may replace discs_ through Split and changes
// settings_. Write and Report then depend on discs_ matching the per-disc size arrays of
// settings_, which are indexed by disc.
class DiscMaker {
 public:
  DiscMaker(CommandContext& context, TKoruInstallSet settings, NamePatterns separate,
            std::string setup_program, DiscOptions options)
      : context_(context),
        files_(context.env.files()),
        settings_(std::move(settings)),
        separate_(std::move(separate)),
        setup_program_(std::move(setup_program)),
        options_(std::move(options)) {
    // Makes the setup program's copy a loose file, so an installed game keeps it. The name is
    // added only when ExtraFiles does not already list it.
    if (!setup_program_.empty() && !settings_.IsExtraFile(kUninstallerName)) {
      settings_.ExtraFiles.push_back(kUninstallerName);
    }
  }

  void Plan(const std::string& game_folder, const std::string& out_folder);
  void Measure();
  void Write(uint32_t settings_time);
  void Warn();
  void Report(std::ostream& out) const;
  const TKoruInstallSet& settings() const { return settings_; }

 private:
  void PlanDisc(Disc& disc);
  void MeasureFiles();
  void Split();
  void CheckImageNames() const;
  void WriteImage(size_t index) const;
  std::unique_ptr<TVrFileCollection> ArchiveOf(const Disc& disc, const std::string* settings_bytes,
                                               uint32_t settings_time);
  void CopyLooseFiles(const Disc& disc);
  // An explicit source (the setup program) wins. Otherwise the file is read from the disc's game
  // folder.
  static std::string SourceOf(const Disc& disc, const DiscFile& file) {
    return file.source.empty() ? disc.source + file.name : file.source;
  }
  void Warning(const std::string& text) {
    context_.err << "vfkit make-disc: warning: " << text << "\n";
  }

  CommandContext& context_;
  platform::FileSystem& files_;
  TKoruInstallSet settings_;
  NamePatterns separate_;
  std::string setup_program_;
  DiscOptions options_;
  std::string out_;
  std::vector<Disc> discs_;
};

void DiscMaker::Plan(const std::string& game_folder, const std::string& out_folder) {
  const std::string game = AddBackslash(game_folder);
  const std::string out = AddBackslash(out_folder);
  const int count = settings_.DiscCount;
  out_ = out;
  // A single disc normally writes straight into OUT-DIR. --iso and --disc-size need numbered
  // folders instead, because the image is placed beside its folder (disc1 gives disc1.iso) and a
  // split may add disc2 and further discs. For example, out "D:\out\" becomes "D:\out\disc1\".
  if (count == 1) {
    const bool numbered = options_.iso || options_.disc_size > 0;
    discs_.push_back({game, numbered ? out + "disc1\\" : out, {}, {}});
  } else {
    // Several discs: the game folder holds nothing but disc1 ... discN.
    for (const platform::DirEntry& entry : files_.ListDirectory(game)) {
      const bool is_folder = (entry.attributes & platform::kAttrDirectory) != 0;
      bool known = false;
      // An entry is accepted only as a folder named disc1 to discN, with case ignored. A stray
      // file, or a folder such as disc3 when N is 2, stops the whole run.
      for (int i = 1; i <= count && !known; ++i) {
        known = is_folder && EqualsIgnoreCase(entry.name, "disc" + std::to_string(i));
      }
      if (!known) {
        throw KoruError(
            Format("%s: with DiscCount %d the game folder may hold only the "
                   "folders disc1 to disc%d",
                   (game + entry.name).c_str(), count, count));
      }
    }
    // Listing rejects extras, but a missing discI folder is caught only here.
    for (int i = 1; i <= count; ++i) {
      const std::string name = "disc" + std::to_string(i);
      if (!files_.DirectoryExists(game + name)) {
        throw KoruError(Format("%s: missing (DiscCount is %d)", (game + name).c_str(), count));
      }
      discs_.push_back({game + name + "\\", out + name + "\\", {}, {}});
    }
  }
  for (Disc& disc : discs_) PlanDisc(disc);
  // Joliet name lengths are checked before anything is measured or written. Only loose files are
  // checked, because the image's other files have short fixed names.
  if (options_.iso) CheckImageNames();
}

void DiscMaker::CheckImageNames() const {
  for (const Disc& disc : discs_) {
    for (const DiscFile& file : disc.files) {
      if (file.loose) CheckJolietName(disc.source, file.name);
    }
  }
}

void DiscMaker::PlanDisc(Disc& disc) {
  for (const std::string& name : ListRelativeFiles(context_.env, disc.source)) {
    // Refused because the copy of the setup program is added under install.exe below, and it would
    // clash with a game file of that name.
    if (!setup_program_.empty() && EqualsIgnoreCase(name, kUninstallerName)) {
      throw KoruError(
          Format("%s: --setup lays the setup program there itself", (disc.source + name).c_str()));
    }
    DiscFile file{name, settings_.IsExtraFile(name), false, false, {}};
    if (file.loose && IsDiscFileName(name)) {
      throw KoruError(Format("%s: a loose file may not have the name of the disc's own files",
                             (disc.source + name).c_str()));
    }
    // A non-loose install.dat would clash with the generated one, so it is skipped with a warning.
    // A loose install.dat has already been refused by IsDiscFileName.
    if (!file.loose && EqualsIgnoreCase(name, kSettingsName)) {
      Warning(DisplayPath(disc.source + name) +
              " is left out: install.dat is built from the settings");
      continue;
    }
    file.in_archive = !file.loose || settings_.ExtractFiles;
    // In ExtractFiles mode the setup program unpacks separate-file entries instead of
    // copying the loose files, so the loose files travel in the archive as such.
    file.separate = file.in_archive && (file.loose || separate_.Matches(name));
    disc.files.push_back(file);
  }
  if (!setup_program_.empty()) {
    const bool extract = settings_.ExtractFiles;
    // The setup program is added to every disc as a loose install.exe whose bytes come from the
    // program's path. It also enters game.dat, as a separate file, only under ExtractFiles.
    disc.files.push_back({kUninstallerName, true, extract, extract, setup_program_});
  }
}

// Entry order is install.dat first (only when settings_bytes is given), then the in_archive files
// in disc.files order. MeasureFiles passes nullptr and relies on this order to match entry numbers
// with files. Entries from the game folder get no Content here. A file with an explicit source is
// read whole into memory together with its date.
std::unique_ptr<TVrFileCollection> DiscMaker::ArchiveOf(const Disc& disc,
                                                        const std::string* settings_bytes,
                                                        uint32_t settings_time) {
  auto archive_object = std::make_unique<TVrFileCollection>(context_.env);
  TVrFileCollection& archive = *archive_object;
  archive.SetFolder(disc.source);
  if (settings_bytes != nullptr) {
    TVrFile& entry = archive.AddEntry(kSettingsName);
    entry.Content = std::make_unique<MemoryStream>(
        std::vector<uint8_t>(settings_bytes->begin(), settings_bytes->end()));
    entry.FileTime = settings_time;
  }
  for (const DiscFile& file : disc.files) {
    if (!file.in_archive) continue;
    TVrFile& entry = archive.AddEntry(file.name);
    entry.SeparateFile = file.separate;
    if (!file.source.empty()) {
      // Not in the game folder: the entry carries the file's bytes and date itself.
      std::unique_ptr<platform::File> source = files_.OpenFile(file.source, ReadOptions());
      auto content = std::make_unique<MemoryStream>();
      content->SetSize(source->GetSize());
      source->ReadExact(content->Data(), content->GetSize());
      entry.Content = std::move(content);
      entry.FileTime = files_.GetFileDosTime(file.source).value_or(0);
    }
  }
  return archive_object;
}

void DiscMaker::MeasureFiles() {
  // The stored size of an entry is known only once it is compressed: each entry is
  // written once into a counter, the same way SaveTo will write it.
  for (Disc& disc : discs_) {
    // No install.dat entry is added, so entry k is the k-th in_archive file of disc.files.
    const std::unique_ptr<TVrFileCollection> archive = ArchiveOf(disc, nullptr, 0);
    int index = 0;
    for (DiscFile& file : disc.files) {
      // Every file is measured, loose or not; a file whose size cannot be read counts as 0. The
      // index advances only for archive files, which keeps it aligned with ArchiveOf.
      file.size = files_.GetFileSize(SourceOf(disc, file)).value_or(0);
      if (!file.in_archive) continue;
      CountingStream counter;
      archive->WriteEntryData(archive->Entry(index++), counter);
      file.stored = counter.GetSize();
    }
  }
}

void DiscMaker::Split() {
  // Only one disc exists at this point: RunMakeDisc refuses --disc-size when DiscCount is above 1,
  // so this single disc holds the whole game.
  const Disc whole = discs_.front();
  std::vector<SplitFile> split;
  for (const DiscFile& file : whole.files) {
    // The background picture must be readable from disc 1, so it is marked first like the loose
    // files.
    const bool background = file.in_archive && EqualsIgnoreCase(file.name, settings_.BackImage);
    // Each file becomes a SplitFile. stored is -1 for files outside game.dat, and loose is -1 for
    // files not copied beside it. Under ExtractFiles a loose file carries both sizes.
    split.push_back({file.name, file.in_archive ? file.stored : -1, file.loose ? file.size : -1,
                     file.loose || background});
  }
  DiscFrame frame;
  frame.capacity = options_.disc_size;
  if (!setup_program_.empty()) {
    frame.every_disc.emplace_back(kSetupName, files_.GetFileSize(setup_program_).value_or(0));
  }
  // install.dat grows with the disc count because its per-disc arrays grow. So its size is found
  // by saving a copy with that count, and SplitOverDiscs can ask again as the count rises.
  frame.settings_bytes = [this](int disc_count) {
    TKoruInstallSet sized = settings_;
    sized.SetDiscCount(disc_count);
    MemoryStream bytes;
    sized.SaveToStream(bytes);
    return bytes.GetSize();
  };
  const std::vector<std::vector<size_t>> groups = SplitOverDiscs(split, frame);
  // The discs are rebuilt from the groups of indexes. Every new disc reads from the same game
  // folder and reuses the measured DiscFile copies.
  discs_.clear();
  for (size_t i = 0; i < groups.size(); ++i) {
    Disc disc{whole.source, out_ + "disc" + std::to_string(i + 1) + "\\", {}, {}};
    for (size_t index : groups[i]) disc.files.push_back(whole.files[index]);
    discs_.push_back(std::move(disc));
  }
  // DiscCount is set only after the split. Write then stamps each disc's DiscIndex against this
  // count.
  settings_.SetDiscCount(static_cast<int32_t>(discs_.size()));
}

void DiscMaker::Measure() {
  // A split always needs the stored sizes, so it forces measuring even when every per-disc size
  // was given.
  bool any_unknown = options_.disc_size > 0;
  for (const std::vector<int64_t>* sizes : {&settings_.DiscProgSizes, &settings_.DiscDataSizes,
                                            &settings_.DiscSoundSizes, &settings_.DiscMovieSizes}) {
    for (int64_t size : *sizes) any_unknown = any_unknown || size == 0;
  }
  // Everything given and no split: nothing is compressed twice, and the settings stay as written.
  if (!any_unknown) return;
  MeasureFiles();
  if (options_.disc_size > 0) Split();
  std::vector<DiscSizes> measured;
  for (Disc& disc : discs_) {
    for (const DiscFile& file : disc.files) {
      // A loose file that also travels as a separate file counts once, as installed.
      const bool as_loose = file.loose || !file.in_archive;
      // For example, a loose "bgm\title.ogg" adds its file size to sound, and an entry
      // "data\a.dll" adds its stored bytes to program.
      disc.sizes.Add(ComponentOf(file.name, as_loose), as_loose ? file.size : file.stored);
    }
    measured.push_back(disc.sizes);
  }
  FillComponentSizes(settings_, measured);
}

void DiscMaker::CopyLooseFiles(const Disc& disc) {
  for (const DiscFile& file : disc.files) {
    if (!file.loose) continue;
    const std::string source = SourceOf(disc, file);
    const std::string target = disc.target + file.name;
    // Loose files may sit in subfolders, which must exist before the copy.
    files_.MakeDirectories(ExcludeTrailingBackslash(ExtractFilePath(target)));
    // Overwrites are allowed, since --force may write into a folder that already holds these
    // files.
    if (!files_.CopyFileTo(source, target, /*fail_if_exists=*/false)) {
      throw KoruError(Format("%s: cannot copy to %s", source.c_str(), target.c_str()));
    }
    if (std::optional<uint32_t> time = files_.GetFileDosTime(source)) {
      files_.SetFileDosTime(target, *time);
    }
  }
}

void DiscMaker::Write(uint32_t settings_time) {
  for (size_t i = 0; i < discs_.size(); ++i) {
    Disc& disc = discs_[i];
    TKoruInstallSet disc_settings = settings_;
    // DiscIndex counts from 0, while folder names count from 1: discs_[0] is disc1.
    disc_settings.DiscIndex = static_cast<int32_t>(i);
    MemoryStream settings_stream;
    // The same serialized bytes go to game.dat's install.dat entry. The file copy below is saved
    // from the same settings.
    disc_settings.SaveToStream(settings_stream);
    const std::string settings_bytes(settings_stream.Bytes().begin(),
                                     settings_stream.Bytes().end());

    if (!files_.MakeDirectories(ExcludeTrailingBackslash(disc.target))) {
      throw KoruError(Format("%s: cannot create the folder", disc.target.c_str()));
    }
    disc_settings.SaveToFile(context_.env, disc.target + kSettingsName);
    const std::string archive_path = disc.target + kArchiveName;
    const std::unique_ptr<TVrFileCollection> archive =
        ArchiveOf(disc, &settings_bytes, settings_time);
    archive->OnError = [this](const std::string& line) {
      context_.err << "vfkit make-disc: " << SjisToUtf8(line) << "\n";
    };
    {
      TKwBigFileStream out(files_, archive_path, kModeCreate);
      ProgressBar bar(context_.err, context_.err_is_terminal, "disc" + std::to_string(i + 1));
      archive->OnProgress = EntryProgress(bar);
      archive->SaveTo(out);
    }
    CopyLooseFiles(disc);
    if (!setup_program_.empty() &&
        !files_.CopyFileTo(setup_program_, disc.target + kSetupName, /*fail_if_exists=*/false)) {
      throw KoruError(Format("%s: cannot copy to %s", setup_program_.c_str(),
                             (disc.target + kSetupName).c_str()));
    }

    // Read the disc back as the setup program will, so that a bad disc is caught here.
    TVrFileCollection check(context_.env);
    // Opens the finished disc as the setup program does (OpenExistingArchive) and checks every
    // entry's checksum. A disc that fails stops the run before its image is made.
    OpenExistingArchive(check, archive_path);
    if (!check.VerifyChecksums()) {
      throw KoruError(Format("%s: the written archive does not verify", archive_path.c_str()));
    }
    // The image comes last, because WriteImage lists whatever the finished disc folder holds.
    if (options_.iso) WriteImage(i);
  }
}

void DiscMaker::WriteImage(size_t index) const {
  const Disc& disc = discs_[index];
  std::vector<ImageFile> image;
  // The image contains every file now in the folder, including files left there earlier under
  // --force.
  for (const std::string& name : ListRelativeFiles(context_.env, disc.target)) {
    image.push_back({name, files_.GetFileSize(disc.target + name).value_or(0), disc.target + name});
  }
  // A folder "...\disc2\" gives the image "...\disc2.iso" beside it.
  const std::string path = ExcludeTrailingBackslash(disc.target) + ".iso";
  const std::string& label =
      options_.volume_label.empty() ? settings_.Title : options_.volume_label;
  // The label defaults to Title. The disc number is passed in, but DiscVolumeLabels appends it
  // only when there are several discs.
  WriteDiscImage(
      context_.env, image, path,
      DiscVolumeLabels(label, static_cast<int>(index) + 1, static_cast<int>(discs_.size())));
  const int64_t bytes = files_.GetFileSize(path).value_or(0);
  // The split works from an estimate of image sizes. Here the real image size decides, and a disc
  // that came out too big is an error.
  if (options_.disc_size > 0 && bytes > options_.disc_size) {
    throw KoruError(Format("%s: %lld bytes, more than --disc-size", path.c_str(),
                           static_cast<long long>(bytes)));
  }
}

void DiscMaker::Warn() {
  // Names are compared with case ignored, across all discs. With loose_only set, a file counts
  // only when it is copied beside game.dat.
  auto on_disc = [this](const std::string& name, bool loose_only) {
    for (const Disc& disc : discs_) {
      for (const DiscFile& file : disc.files) {
        if (EqualsIgnoreCase(file.name, name) && (!loose_only || file.loose)) return true;
      }
    }
    return false;
  };
  // Each check only warns. The discs are already written by now.
  for (const std::string& name : settings_.ExtraFiles) {
    if (!on_disc(name, true))
      Warning("ExtraFiles names " + ToDisplay(name) + ", which is on no disc");
  }
  if (!settings_.ExeFile.empty() && !on_disc(settings_.ExeFile, true)) {
    Warning("ExeFile " + ToDisplay(settings_.ExeFile) +
            " is not a loose file (list it in ExtraFiles), so it will not be installed");
  }
  if (!settings_.ReadmeFile.empty() && !on_disc(settings_.ReadmeFile, true)) {
    Warning("ReadmeFile " + ToDisplay(settings_.ReadmeFile) + " is not a loose file");
  }
  if (!settings_.BackImage.empty()) {
    bool found = false;
    // Only the first disc's archive counts, matching Split's rule that puts the background picture
    // on disc 1.
    for (const DiscFile& file : discs_.front().files) {
      found = found || (file.in_archive && EqualsIgnoreCase(file.name, settings_.BackImage));
    }
    if (!found) {
      Warning("BackImage " + ToDisplay(settings_.BackImage) +
              " is not in the first disc's archive");
    }
  }
  for (const std::string& pattern : separate_.Unused()) {
    Warning("--separate " + ToDisplay(pattern) + " matches no file");
  }
}

void DiscMaker::Report(std::ostream& out) const {
  static constexpr const char* kNames[4] = {"program", "data", "sound", "movie"};
  for (size_t i = 0; i < discs_.size(); ++i) {
    const Disc& disc = discs_[i];
    int loose = 0;
    // Starts at 1 because install.dat is always an entry, though it is not in disc.files.
    int entries = 1;  // install.dat
    for (const DiscFile& file : disc.files) {
      loose += file.loose ? 1 : 0;
      entries += file.in_archive ? 1 : 0;
    }
    out << "disc " << (i + 1) << ": " << DisplayPath(disc.target) << " (" << entries
        << " entries in game.dat, " << loose << " loose files)";
    const std::vector<int64_t>* arrays[4] = {&settings_.DiscProgSizes, &settings_.DiscDataSizes,
                                             &settings_.DiscSoundSizes, &settings_.DiscMovieSizes};
    // Reads the settings arrays at index i. This relies on them having one value per disc, as
    // SetDiscCount leaves them.
    for (int c = 0; c < 4; ++c) out << " " << kNames[c] << " " << (*arrays[c])[i];
    if (options_.iso)
      out << ", image " << DisplayPath(ExcludeTrailingBackslash(disc.target) + ".iso");
    out << "\n";
  }
}

}  // namespace

Component ComponentOf(const std::string& name, bool loose) {
  const std::string ext = ExtractFileExt(name);
  switch (ClassifyMediaFile(ext)) {
    case mkSound:
      return Component::kSound;
    case mkMovie:
      return Component::kMovie;
    default:
      break;
  }
  if (loose || EqualsIgnoreCase(ext, ".exe") || EqualsIgnoreCase(ext, ".dll")) {
    return Component::kProgram;
  }
  return Component::kData;
}

// Only per-disc values of 0 are replaced by measured ones. A total left 0 becomes the sum of the
// per-disc values after that filling, given ones included. For example, DiscDataSizes {0, 500}
// with measured data {300, 450} becomes {300, 500}, and DataSize 0 becomes 800.
void FillComponentSizes(TKoruInstallSet& settings, const std::vector<DiscSizes>& measured) {
  std::vector<int64_t>* arrays[4] = {&settings.DiscProgSizes, &settings.DiscDataSizes,
                                     &settings.DiscSoundSizes, &settings.DiscMovieSizes};
  int64_t* totals[4] = {&settings.ProgSize, &settings.DataSize, &settings.SoundSize,
                        &settings.MovieSize};
  for (int c = 0; c < 4; ++c) {
    int64_t sum = 0;
    // Stops at the shorter of the array and the measured discs, so a short array is never indexed
    // past its end.
    for (size_t i = 0; i < arrays[c]->size() && i < measured.size(); ++i) {
      int64_t& value = (*arrays[c])[i];
      if (value == 0) value = measured[i].bytes[c];
      sum += value;
    }
    if (*totals[c] == 0) *totals[c] = sum;
  }
}

// Every check runs before anything is written: -o is present, the game folder exists, OUT-DIR is
// not a file and is empty unless --force, the setup program exists, the settings parse, and
// --disc-size is not combined with DiscCount above 1.
int RunMakeDisc(const std::vector<std::string>& raw, CommandContext& context) {
  static const CommandSyntax syntax{
      "make-disc",
      kMakeDiscUsage,
      2,
      2,
      {"o", "separate", "separate-list", "setup", "disc-size", "volume-label"},
      {"force", "iso"}};
  int exit_code = kExitOk;
  const auto args = ParseCommandLine(raw, syntax, context, &exit_code);
  if (!args) return exit_code;
  const std::string out_folder = ArgToPath(args->Value("o").value_or(""));
  if (out_folder.empty()) {
    context.err << "vfkit make-disc: -o OUT-DIR is required\n" << kMakeDiscUsage;
    return kExitUsage;
  }
  platform::FileSystem& files = context.env.files();
  const std::string game_folder = ArgToPath(args->positional()[0]);
  const std::string settings_path = ArgToPath(args->positional()[1]);
  if (!files.DirectoryExists(game_folder)) {
    throw KoruError(Format("%s: no such folder", game_folder.c_str()));
  }
  if (files.FileExists(out_folder) ||
      (!args->Has("force") && !files.ListDirectory(AddBackslash(out_folder)).empty())) {
    throw KoruError(Format("%s: not an empty folder (--force writes into it)", out_folder.c_str()));
  }
  NamePatterns separate;
  for (const std::string& pattern : args->Values("separate")) separate.Add(ArgToPath(pattern));
  for (const std::string& list : args->Values("separate-list")) {
    separate.AddListFile(context.env, ArgToPath(list));
  }

  const std::string setup_program = ArgToPath(args->Value("setup").value_or(""));
  if (!setup_program.empty() && !files.FileExists(setup_program)) {
    throw KoruError(Format("%s: no such file", setup_program.c_str()));
  }
  DiscOptions options;
  options.iso = args->Has("iso");
  options.volume_label = ArgToSjis(args->Value("volume-label").value_or(""));
  TKoruInstallSet settings = LoadSettingsJson(context.env, settings_path);
  if (const std::optional<std::string> size = args->Value("disc-size")) {
    options.disc_size = ParseDiscSize(*size);
    // Checked after LoadSettingsJson, so DiscCount 0 has already become 1 and is accepted.
    if (settings.DiscCount > 1) {
      throw KoruError(
          Format("--disc-size spreads one game folder over discs, but %s already "
                 "says DiscCount %d",
                 settings_path.c_str(), settings.DiscCount));
    }
  }
  DiscMaker maker(context, std::move(settings), std::move(separate), setup_program,
                  std::move(options));
  maker.Plan(game_folder, out_folder);
  maker.Measure();
  // The date of SETTINGS.json becomes the date of the install.dat entry, or 0 when it cannot be
  // read.
  maker.Write(files.GetFileDosTime(settings_path).value_or(0));
  maker.Warn();
  maker.Report(context.out);
  return kExitOk;
}

}  // namespace koru::tools
