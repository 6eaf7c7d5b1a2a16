#pragma once

// Spreading one game over as many discs as its size needs: which game.dat entries go on
// which disc, counted in bytes of the disc image (whole sectors and the image's own
// overhead), so that each disc's image fits the given capacity.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace koru::tools {

// Named capacities of --disc-size.
inline constexpr int64_t kCdBytes = 700LL * 1024 * 1024;
inline constexpr int64_t kDvdBytes = 4'700'000'000LL;

// "cd", "dvd", or a number of bytes with an optional K, M or G (times 1024 each);
// throws on anything else.
int64_t ParseDiscSize(const std::string& text);

// One file of the game as the split sees it.
struct SplitFile {
  std::string name;     // relative, "\" between folders
  int64_t stored = -1;  // bytes in game.dat; -1: not in the archive
  int64_t loose = -1;   // bytes of the file beside game.dat; -1: not there
  bool first = false;   // belongs on disc 1 (loose files, the background picture)
};

// What every disc holds besides the game's files.
struct DiscFrame {
  int64_t capacity = 0;
  // Files on every disc (setup.exe) besides install.dat and game.dat: name and size.
  std::vector<std::pair<std::string, int64_t>> every_disc;
  // Bytes of install.dat for a game of this many discs.
  std::function<int64_t(int disc_count)> settings_bytes;
};

// The files of each disc (indexes into files, in their order). Disc 1 takes the files
// marked first, then entries follow in order; an entry named koru.kpb goes last, so it
// lands on the last disc. Throws, before anything is written, when a file does not fit
// an empty disc or the files of disc 1 do not fit disc 1.
std::vector<std::vector<size_t>> SplitOverDiscs(const std::vector<SplitFile>& files,
                                                const DiscFrame& frame);

}  // namespace koru::tools
