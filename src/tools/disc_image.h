#pragma once

// Disc images: a laid-out disc folder written as an ISO 9660 image with Joliet names
// (Japanese names intact) through libarchive's ISO writer, and the sizes an image takes.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/env.h"

namespace koru::tools {

inline constexpr int64_t kSectorSize = 2048;
// The longest name (one folder level) Joliet holds, in UTF-16 characters.
inline constexpr size_t kJolietNameLimit = 64;
inline constexpr size_t kPrimaryLabelLimit = 32;  // d-characters
inline constexpr size_t kJolietLabelLimit = 16;   // UTF-16 characters

// The rule, as the usage text states it. The label (Shift-JIS) is cut to leave room for
// " N" (Joliet) and "_N" (primary), the disc number, when there are several discs.
// Primary: letters upper-cased, digits and "_" kept, every other run of characters one
// "_", no "_" at either end; "CDROM" when nothing is left.
struct VolumeLabels {
  std::string primary;  // ASCII d-characters
  std::string joliet;   // Shift-JIS
};
VolumeLabels DiscVolumeLabels(const std::string& label, int disc_number, int disc_count);

// Throws, naming folder + name, when a part of name is longer than Joliet allows.
void CheckJolietName(const std::string& folder, const std::string& name);

// One file of an image: its name in the image ("\" between folders), its size and
// where its bytes come from.
struct ImageFile {
  std::string name;
  int64_t size = 0;
  std::string source;
};

// Bytes an image of these files takes, never less than the writer makes: whole sectors
// per file, the volume descriptors, the two directory trees with their path tables and
// the writer's padding.
int64_t ImageBytes(const std::vector<ImageFile>& files);

// Writes the files as an image at image_path (created anew).
void WriteDiscImage(platform::Env& env, const std::vector<ImageFile>& files,
                    const std::string& image_path, const VolumeLabels& labels);

}  // namespace koru::tools
