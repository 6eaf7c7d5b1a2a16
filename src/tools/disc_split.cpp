#include "tools/disc_split.h"

#include <algorithm>

#include "base/error.h"
#include "base/sjis.h"
#include "tools/disc_image.h"

namespace koru::tools {
namespace {

// The copy engine renames this entry before each later disc is merged, so only the last
// disc's copy stays the game's project file.
constexpr const char* kProjectFileName = "koru.kpb";
// game.dat is written in volumes of this size (game.dat, game.001, ...).
constexpr int64_t kVolumeBytes = int64_t{1} << 30;

// The directory of an archive of n entries, without the names: signature, version,
// count, the offset table and the four per-entry tables.
int64_t DirectoryBytes(int64_t entries) { return 10 + 8 * (entries + 1) + 10 * entries; }
int64_t EntryBytes(const std::string& name, int64_t stored) {
  return 4 + static_cast<int64_t>(name.size()) + stored;
}

// One disc being filled: the image bytes of everything but game.dat's data, and the
// bytes game.dat has so far.
struct DiscFill {
  int64_t fixed = 0;
  int64_t archive = 0;
  int64_t entries = 0;
  std::vector<size_t> files;
  int64_t Bytes() const {
    return fixed +
           (archive + DirectoryBytes(entries) + kSectorSize - 1) / kSectorSize * kSectorSize;
  }
};

class Splitter {
 public:
  Splitter(const std::vector<SplitFile>& files, const DiscFrame& frame, int disc_count)
      : files_(files), frame_(frame) {
    const int64_t settings = frame.settings_bytes(disc_count);
    // install.dat as an entry, compressed: never more than a few bytes above its size.
    settings_entry_ = EntryBytes("install.dat", settings + settings / 1000 + 64);
    first_fixed_ = FixedBytes(settings, true);
    later_fixed_ = FixedBytes(settings, false);
  }

  std::vector<std::vector<size_t>> Split() {
    std::vector<size_t> order;
    for (size_t i = 0; i < files_.size(); ++i) {
      if (files_[i].first) order.push_back(i);
    }
    std::vector<size_t> project;
    for (size_t i = 0; i < files_.size(); ++i) {
      if (files_[i].first || files_[i].stored < 0) continue;
      (EqualsIgnoreCase(files_[i].name, kProjectFileName) ? project : order).push_back(i);
    }
    order.insert(order.end(), project.begin(), project.end());

    std::vector<DiscFill> discs{NewDisc(true)};
    for (size_t index : order) {
      const SplitFile& file = files_[index];
      if (!file.first) CheckFitsAlone(file);
      if (file.stored >= 0) {
        DiscFill grown = discs.back();
        Add(grown, index);
        if (!file.first && grown.Bytes() > frame_.capacity) {
          discs.push_back(NewDisc(false));
          grown = discs.back();
          Add(grown, index);
        }
        discs.back() = grown;
      } else {
        discs.back().files.push_back(index);
      }
      if (file.first && discs.back().Bytes() > frame_.capacity) {
        throw KoruError(Format(
            "the loose files need %lld bytes on disc 1, more than the %lld "
            "of --disc-size",
            static_cast<long long>(FirstDiscBytes()), static_cast<long long>(frame_.capacity)));
      }
    }
    std::vector<std::vector<size_t>> result;
    for (DiscFill& disc : discs) result.push_back(std::move(disc.files));
    return result;
  }

 private:
  int64_t FixedBytes(int64_t settings, bool first) const {
    std::vector<ImageFile> image{{"install.dat", settings, {}}, {"game.dat", 0, {}}};
    // The volumes a disc of this capacity can hold, named in the directory.
    for (int64_t v = 1; v * kVolumeBytes < frame_.capacity; ++v) {
      image.push_back({Format("game.%.3d", static_cast<int>(v)), 0, {}});
    }
    for (const auto& [name, size] : frame_.every_disc) image.push_back({name, size, {}});
    if (first) {
      for (const SplitFile& file : files_) {
        if (file.first && file.loose >= 0) image.push_back({file.name, file.loose, {}});
      }
    }
    return ImageBytes(image);
  }

  DiscFill NewDisc(bool first) const {
    DiscFill disc;
    disc.fixed = first ? first_fixed_ : later_fixed_;
    disc.archive = settings_entry_;
    disc.entries = 1;
    return disc;
  }

  void Add(DiscFill& disc, size_t index) const {
    disc.archive += EntryBytes(files_[index].name, files_[index].stored);
    ++disc.entries;
    disc.files.push_back(index);
  }

  int64_t FirstDiscBytes() const {
    DiscFill disc = NewDisc(true);
    for (size_t i = 0; i < files_.size(); ++i) {
      if (files_[i].first && files_[i].stored >= 0) Add(disc, i);
    }
    return disc.Bytes();
  }

  void CheckFitsAlone(const SplitFile& file) const {
    DiscFill disc = NewDisc(false);
    disc.archive += EntryBytes(file.name, file.stored);
    ++disc.entries;
    if (disc.Bytes() > frame_.capacity) {
      throw KoruError(
          Format("%s: %lld bytes, more than a disc of %lld bytes holds beside the "
                 "disc's own files",
                 file.name.c_str(), static_cast<long long>(file.stored),
                 static_cast<long long>(frame_.capacity)));
    }
  }

  const std::vector<SplitFile>& files_;
  const DiscFrame& frame_;
  int64_t settings_entry_ = 0;
  int64_t first_fixed_ = 0;
  int64_t later_fixed_ = 0;
};

}  // namespace

int64_t ParseDiscSize(const std::string& text) {
  const std::string lower = AsciiLower(text);
  if (lower == "cd") return kCdBytes;
  if (lower == "dvd") return kDvdBytes;
  size_t digits = 0;
  while (digits < lower.size() && lower[digits] >= '0' && lower[digits] <= '9') ++digits;
  const std::string unit = lower.substr(digits);
  const int shift = unit.empty() ? 0 : unit == "k" ? 10 : unit == "m" ? 20 : unit == "g" ? 30 : -1;
  if (digits == 0 || digits > 15 || shift < 0) {
    throw KoruError(
        Format("--disc-size %s: a number of bytes (with K, M or G), cd or dvd", text.c_str()));
  }
  return std::stoll(lower.substr(0, digits)) << shift;
}

std::vector<std::vector<size_t>> SplitOverDiscs(const std::vector<SplitFile>& files,
                                                const DiscFrame& frame) {
  // install.dat grows with the number of discs (four sizes each); more discs may need a
  // bigger install.dat, which never needs fewer discs, so this settles.
  int disc_count = 1;
  for (;;) {
    std::vector<std::vector<size_t>> discs = Splitter(files, frame, disc_count).Split();
    if (static_cast<int>(discs.size()) <= disc_count) return discs;
    disc_count = static_cast<int>(discs.size());
  }
}

}  // namespace koru::tools
