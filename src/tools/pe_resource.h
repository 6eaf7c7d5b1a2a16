#pragma once

// Adds a resource to a copy of a Windows program, without a resource compiler: the
// program's resource tree is written anew, with the added entry, into a section appended
// to the image; the resources it had stay where they are and the new tree points to them.

#include <cstdint>
#include <string>

#include "platform/env.h"

namespace koru::tools {

// The largest image (the program with the added section) a program may have after
// AddExeResource. The setup program is a 32-bit process without large-address awareness:
// its 2 GiB of address space hold the image as one piece from its base at 4 MiB, the system
// DLLs (placed below 2 GiB) and the heap the install needs besides (an entry's whole
// content while it is inflated, copy buffers). The archive is read in place from the mapped
// image, never copied, so 1 GiB for the image leaves about as much again for the rest; it
// is also the most the trailer road carries, so one archive fits either road.
inline constexpr int64_t kMaxResourceImageSize = int64_t{1} << 30;

// Writes to out_path a copy of the program exe_path that carries the file data_path as the
// resource res_name of type res_type (both upper-case ASCII names, language neutral),
// replacing one of that name and type. Throws KoruError when exe_path is no PE program,
// is already signed, has no room for one more section header, or when the image would
// pass kMaxResourceImageSize; out_path may then be left half written.
void AddExeResource(platform::Env& env, const std::string& exe_path, const std::string& out_path,
                    const std::string& res_name, const std::string& res_type,
                    const std::string& data_path);

}  // namespace koru::tools
