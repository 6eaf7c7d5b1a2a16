/*
 * Decides what the program does on each start and carries it out. Run first checks for
 * administrator rights, then finds where the archive lives (DetectArchive) and loads the settings
 * from that same place (LoadSettings). It refuses when the installed game is running, then takes a
 * mutex named after the title so that only one setup per title runs. Uninstaller settings either
 * copy the program to the temporary folder or run the wizard in place; other settings go through
 * RunInstallerRoad, which shows the start menu or the wizard. A program to start is returned as a
 * LaunchRequest and started only after the mutex is released.
 */
#include "launcher/install_entry.h"

#include "base/error.h"
#include "launcher/mutex_names.h"
#include "settings/file_routines.h"
#include "settings/paths.h"
#include "storage/exe_trailer.h"
#include "storage/vrfiles.h"

namespace koru {
namespace {

// The name and type of the module resource that holds an embedded archive; DetectArchive,
// LoadSettings and OpenCurrentArchive must all use the same pair.
constexpr const char* kResourceName = "DUMMY";
constexpr const char* kResourceType = "BINTYPE";
constexpr const char* kSettingsName = "install.dat";
constexpr const char* kArchiveName = "game.dat";
constexpr int kShowCommand = platform::kShowShow;

// Compares the first two bytes only, because the tag's third char is the literal's terminator.
// Data shorter than two bytes never matches, so an empty resource counts as no archive.
bool StartsWith(const uint8_t* data, size_t size, const char (&tag)[3]) {
  return size >= 2 && data[0] == static_cast<uint8_t>(tag[0]) &&
         data[1] == static_cast<uint8_t>(tag[1]);
}

// The settings entry of an archive.
void LoadSettingsFrom(TVrFileCollection& archive, TKoruInstallSet& settings) {
  MemoryStream stream;
  // The stream is filled first and read by the settings object afterwards; nothing here catches,
  // so a missing or damaged entry ends Run with its exception.
  LoadEntry(archive, stream, kSettingsName);
  settings.LoadFromStream(stream);
}

// The first argument after the program's name, or empty.
const std::string* FirstArgument(const std::vector<std::string>& arguments) {
  // Index 0 is the program's name, so a command line with only that, or an empty vector, gives
  // null.
  return arguments.size() > 1 ? &arguments[1] : nullptr;
}

}  // namespace

InstallEntry::InstallEntry(platform::Env& env, platform::UserInterface& ui,
                           LauncherWindows& windows)
    : env_(env), ui_(ui), windows_(windows) {}

int InstallEntry::Run(const std::vector<std::string>& arguments) {
  // Checked before any file or archive is read; a non-admin start shows a warning and still exits
  // with 0.
  if (!env_.system().IsUserAdmin()) {
    platform::ShowWarning(ui_, kNoAdminMessage);
    return 0;
  }
  const ArchivePlace place = DetectArchive();
  TKoruInstallSet settings;
  std::string source_path;
  // LoadSettings returns false only after showing its own warning, so no further message is needed
  // here.
  if (!LoadSettings(place, arguments, settings, source_path)) return 0;
  // The removal of an install made by an earlier setup still runs without a title.
  if (!settings.Uninstaller && settings.Title.empty()) throw KoruError(kNoTitleMessage);
  // Checked before the mutex is created, so a running game refuses the setup without taking the
  // title's mutex.
  if (GameIsRunning(settings)) return 0;

  std::optional<LaunchRequest> launch;
  {
    bool already_running = false;
    std::unique_ptr<platform::NamedMutex> single_instance =
        env_.system().CreateNamedMutex(settings.Title, &already_running);
    // A null mutex or one that already existed ends the run quietly. Two setups of the same title
    // exclude each other; different titles do not.
    if (single_instance == nullptr || already_running) return 0;

    // With no argument, the program copies itself to the temporary folder, and that copy is
    // started after the mutex is released. With arguments, the program marks its own executable
    // for deletion at restart and runs the wizard without an archive, passing every argument after
    // the program's name.
    if (settings.Uninstaller) {
      if (FirstArgument(arguments) == nullptr) {
        launch = SelfCopy();
        if (!launch) return 0;
      } else {
        DeleteAtRestart(env_, env_.system().ExecutablePath());
        windows_.RunWizard(settings, /*archive=*/nullptr,
                           std::vector<std::string>(arguments.begin() + 1, arguments.end()));
      }
    } else {
      launch = RunInstallerRoad(place, arguments, settings, source_path);
    }
    // The mutex is released here, before the start below, so that the temporary copy
    // can take it.
  }
  // Only SelfCopy and the start menu's Start choice fill launch; every wizard road leaves it
  // empty.
  if (launch) Launch(*launch);
  return 0;
}

InstallEntry::ArchivePlace InstallEntry::DetectArchive() {
  // A resource that begins with the tag wins over a trailer; a resource with other content falls
  // through to the trailer check.
  if (std::unique_ptr<platform::ResourceData> resource =
          env_.system().LoadModuleResource("", kResourceName, kResourceType, nullptr)) {
    if (StartsWith(resource->data(), resource->size(), "vf")) return ArchivePlace::kResource;
  }
  try {
    platform::OpenOptions options;
    options.access = platform::FileAccess::kRead;
    options.share = platform::FileShare::kRead;
    std::unique_ptr<platform::File> own =
        env_.files().OpenFile(env_.system().ExecutablePath(), options);
    // own goes out of scope at the end of the try block, so the executable is closed again before
    // LoadSettings reopens it.
    if (LocateExeTrailer(*own).marked) return ArchivePlace::kTrailer;
  } catch (const KoruError&) {
    // An executable that cannot be read carries no archive we could use.
  }
  return ArchivePlace::kNone;
}

bool InstallEntry::LoadSettings(ArchivePlace place, const std::vector<std::string>& arguments,
                                TKoruInstallSet& settings, std::string& source_path) {
  const std::string executable = env_.system().ExecutablePath();
  const std::string* first = FirstArgument(arguments);
  // The four cases are: the embedded resource, the executable's trailer, an archive file named by
  // the first argument, or a plain install.dat in the folder named by the first argument (or, with
  // no argument, the program's folder). source_path is set only in the last two cases;
  // OpenCurrentArchive relies on it being empty for the embedded ones.
  if (place == ArchivePlace::kResource) {
    TVrFileCollection archive(env_);
    archive.OpenResource(executable, kResourceName, kResourceType);
    LoadSettingsFrom(archive, settings);
  } else if (place == ArchivePlace::kTrailer) {
    TVrFileCollection archive(env_);
    archive.Open(executable);
    LoadSettingsFrom(archive, settings);
  } else if (first != nullptr && env_.files().FileExists(*first)) {
    TVrFileCollection archive(env_);
    archive.Open(*first);
    LoadSettingsFrom(archive, settings);
    source_path = *first;
  } else {
    source_path = first != nullptr ? *first : ExtractFilePath(executable);
    const std::string file = AddBackslash(source_path) + kSettingsName;
    if (!env_.files().FileExists(file)) {
      platform::ShowWarning(ui_, kNoSettingsMessage);
      return false;
    }
    settings.LoadFromFile(env_, file);
  }
  return true;
}

bool InstallEntry::GameIsRunning(const TKoruInstallSet& settings) {
  const std::string install_path = settings.ReadInstallPath(env_);
  // An empty install path means nothing is installed yet, so no game can be running.
  if (install_path.empty()) return false;
  // A mutex we may not open (the game runs as another user or elevated) exists all the
  // same: starting a setup over a running game would overwrite its files.
  return env_.system().ProbeMutex(RunningGameMutexName(install_path)) !=
         platform::MutexProbe::kAbsent;
}

void InstallEntry::OpenCurrentArchive(ArchivePlace place, const TKoruInstallSet& settings,
                                      const std::string& source_path, TVrFileCollection& archive) {
  const std::string executable = env_.system().ExecutablePath();
  // Mirrors the choice made in LoadSettings. A source_path that names an existing file is the
  // archive given as argument. Otherwise source_path is a folder: update mode reads the archive
  // from the executable itself, and every other case reads game.dat in that folder.
  if (place == ArchivePlace::kResource) {
    archive.OpenResource(executable, kResourceName, kResourceType);
  } else if (place == ArchivePlace::kTrailer) {
    archive.Open(executable);
  } else if (!source_path.empty() && env_.files().FileExists(source_path)) {
    archive.Open(source_path);
  } else if (settings.UpdateMode) {
    archive.Open(executable);
  } else {
    archive.Open(AddBackslash(source_path) + kArchiveName);
  }
}

std::optional<LaunchRequest> InstallEntry::RunInstallerRoad(
    ArchivePlace place, const std::vector<std::string>& arguments, TKoruInstallSet& settings,
    const std::string& source_path) {
  TVrFileCollection archive(env_);
  OpenCurrentArchive(place, settings, source_path, archive);
  // Requires at least the program's name in arguments, because begin() + 1 skips it.
  const std::vector<std::string> wizard_arguments(arguments.begin() + 1, arguments.end());
  // The start menu appears only for a plain start: no argument, no update mode, and an InstallType
  // other than 2. Every other start goes straight to the wizard.
  const bool start_menu =
      FirstArgument(arguments) == nullptr && !settings.UpdateMode && settings.InstallType != 2;
  if (!start_menu) {
    if (!settings.ExtractFiles) DeleteAtRestart(env_, env_.system().ExecutablePath());
    windows_.RunWizard(settings, &archive, wizard_arguments);
    return std::nullopt;
  }
  // The drive value is written before the start menu opens, each time it is about to show.
  WriteDriveValue(settings);
  const StartMenuOutcome outcome = windows_.RunStartMenu(settings, archive);
  // A result other than OK, such as the Exit button, ends without starting anything.
  if (outcome.modal_result != platform::kResultOk) return std::nullopt;
  // Choice 0 is the Start button: the game's executable under the install path starts with no
  // parameters. Choice 1, Install, runs the wizard in place when ExtractFiles is set, and
  // otherwise makes a self-copy.
  if (outcome.launch_choice == 0) {
    return LaunchRequest{AddBackslash(settings.ReadInstallPath(env_)) + settings.ExeFile, ""};
  }
  if (settings.ExtractFiles) {
    windows_.RunWizard(settings, &archive, wizard_arguments);
    return std::nullopt;
  }
  return SelfCopy();
}

std::optional<LaunchRequest> InstallEntry::SelfCopy() {
  std::optional<LaunchRequest> copy = CopySelfToTemp(env_);
  // The warning is shown here, and the empty optional makes Run end with 0 without starting
  // anything.
  if (!copy) platform::ShowWarning(ui_, kSelfCopyFailedMessage);
  return copy;
}

void InstallEntry::WriteDriveValue(const TKoruInstallSet& settings) {
  // Started from a drive's root (D:\setup.exe) the drive is remembered as the disc drive.
  const std::string folder = ExtractFilePath(env_.system().ExecutablePath());
  // Only a folder of exactly three characters, like "D:\", is a drive root; any other folder
  // writes an empty value instead.
  const std::string drive = folder.size() == 3 ? ExtractFileDrive(folder) : std::string();
  try {
    settings.WriteRegValue(env_, kRegCdDrive, drive);
  } catch (const KoruError&) {
    // The drive value is a convenience for the game; it never stops the setup.
  }
}

void InstallEntry::Launch(const LaunchRequest& request) {
  const int result = env_.shell().ShellOpen(request.file, request.parameters,
                                            /*directory=*/"", kShowCommand);
  // Results of 32 or less count as failure, and the number is put into the message.
  if (result <= 32) platform::ShowWarning(ui_, Format(kLaunchFailedMessage, result));
}

}  // namespace koru
