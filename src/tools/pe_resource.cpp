/*
 * Adds one resource to a Windows PE program by writing a copy that has one more section, holding a
 * rebuilt resource tree followed by the contents of a data file. AddExeResource reads up to 64 KiB
 * of headers and checks them. It loads the old tree from the section holding the resource
 * directory into Node values through ReadTable, and adds the new entry with InsertResource.
 * WriteTree then lays the tree out for the new section's RVA, and the function patches the headers
 * before writing header, rest of the input, padding, tree, data and padding. Every read of headers
 * or resource bytes goes through Bytes, so damaged input throws KoruError.
 */
#include "tools/pe_resource.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "base/binary_io.h"
#include "base/error.h"
#include "settings/stream_copy.h"

namespace koru::tools {
namespace {

// Indexes into the optional header's data directory array, whose entries are 8 bytes (RVA then
// size), so the resource entry starts at dirs + 16 and the security size lies at dirs + 36.
constexpr int kResourceDirectory = 2;
constexpr int kSecurityDirectory = 4;
constexpr int64_t kSectionHeaderSize = 40;
// Only this much of the program is read and patched as headers; the section table and the room for
// one more header must lie inside it.
constexpr int64_t kMaxHeaderBytes = 64 * 1024;
// Bounds what a damaged resource section can make us hold or walk.
constexpr int64_t kMaxResourceSection = 64 << 20;
// In a directory entry the high bit marks the key as a name offset and the target as a
// subdirectory offset; WriteTree sets it the same way.
constexpr uint32_t kSubdirectory = 0x80000000;
constexpr uint32_t kReadOnlyData = 0x40000040;  // initialised data, readable

// Bounds-checked little-endian reads of a byte range; out of range is damage.
class Bytes {
 public:
  Bytes(const uint8_t* data, int64_t size, const std::string& path)
      : data_(data), size_(size), path_(path) {}
  // Compares at with size_ - count instead of adding, so a huge at or count cannot overflow;
  // Holds(-1, 0) is false, which is how Need(-1, 0) is used below to throw the damage error.
  bool Holds(int64_t at, int64_t count) const {
    return at >= 0 && count >= 0 && count <= size_ && at <= size_ - count;
  }
  void Need(int64_t at, int64_t count) const {
    if (!Holds(at, count)) throw KoruError(path_ + ": damaged program headers or resources");
  }
  uint32_t U32(int64_t at) const { return Need(at, 4), LoadUInt32(data_ + at); }
  uint32_t U16(int64_t at) const { return Need(at, 2), data_[at] | data_[at + 1] << 8; }
  const uint8_t* At(int64_t at, int64_t count) const { return Need(at, count), data_ + at; }

 private:
  const uint8_t* data_;
  int64_t size_;
  // A reference, so the path must outlive this object; each use here passes a caller's parameter.
  const std::string& path_;
};

void Store16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8);
}

// Rounds up in 64 bits, then truncates to 32; 70000 with alignment 512 gives 70144. alignment must
// be nonzero.
uint32_t AlignUp(uint64_t value, uint32_t alignment) {
  return static_cast<uint32_t>((value + alignment - 1) / alignment * alignment);
}

// One entry of a resource directory table: a type, a name or a language.
struct Node {
  bool named = false;
  std::u16string name;
  uint32_t id = 0;
  bool leaf = false;  // a data entry rather than a subdirectory
  std::vector<Node> children;
  uint32_t rva = 0, size = 0, code_page = 0;
  // The data, when it lies in the resource section: it moves into the new one with the
  // tree, where every tool looks for it.
  std::vector<uint8_t> bytes;
  bool added = false;  // its data is the one added, placed behind the tree
};

// held counts the bytes the tree takes, which entries pointing to the same table or name
// could otherwise multiply.
void ReadTable(const Bytes& res, uint32_t root_rva, uint32_t at, int depth, int64_t& held,
               std::vector<Node>& out) {
  // Named-entry count at offset 12 plus id-entry count at 14; the 8-byte entries follow the
  // 16-byte table header.
  const uint32_t count = res.U16(at + 12) + res.U16(at + 14);
  for (uint32_t i = 0; i < count; ++i) {
    // Charging every entry sizeof(Node) bounds the number of nodes even when many entries reuse
    // one table.
    if ((held += sizeof(Node)) > kMaxResourceSection) res.Need(-1, 0);
    const int64_t entry = at + 16 + 8 * int64_t{i};
    const uint32_t key = res.U32(entry), target = res.U32(entry + 4);
    Node node;
    node.named = (key & kSubdirectory) != 0;
    if (node.named) {
      // Name and table offsets count from the start of the resource directory, where res begins; a
      // name is a 16-bit length followed by that many UTF-16 units.
      const uint32_t name_at = key & ~kSubdirectory;
      const uint32_t length = res.U16(name_at);
      if ((held += 2 * length) > kMaxResourceSection) res.Need(-1, 0);
      for (uint32_t c = 0; c < length; ++c)
        node.name.push_back(char16_t(res.U16(name_at + 2 + 2 * c)));
    } else {
      node.id = key;
    }
    if (target & kSubdirectory) {
      // Types, names, languages: data entries stand at the third level at the latest.
      if (depth >= 2) res.Need(-1, 0);
      ReadTable(res, root_rva, target & ~kSubdirectory, depth + 1, held, node.children);
    } else {
      node.leaf = true;
      node.rva = res.U32(target), node.size = res.U32(target + 4);
      // Bytes are kept only when the data lies inside the section read and fits the budget;
      // otherwise bytes stays empty and WriteTree writes the original RVA, whose data stays in the
      // file with the rest of the program.
      if (node.rva >= root_rva && res.Holds(node.rva - root_rva, node.size) &&
          (held += node.size) <= kMaxResourceSection) {
        const uint8_t* bytes = res.At(node.rva - root_rva, node.size);
        node.bytes.assign(bytes, bytes + node.size);
      }
      node.code_page = res.U32(target + 8);
    }
    out.push_back(std::move(node));
  }
}

// Folds lowercase ASCII letters of the node's name to uppercase and compares with name as given,
// so a node named "Arc" matches "ARC" but not "arc"; id entries never match.
bool IsNamed(const Node& node, const std::string& name) {
  if (!node.named || node.name.size() != name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t c = node.name[i];
    if ((c >= u'a' && c <= u'z' ? c - 32 : c) != static_cast<unsigned char>(name[i])) return false;
  }
  return true;
}

Node NamedNode(const std::string& name) {
  Node node;
  node.named = true;
  node.name.assign(name.begin(), name.end());
  return node;
}

// The loader searches names, then ids, each in ascending order.
void SortTable(std::vector<Node>& table) {
  // Named entries first, names by UTF-16 unit value, ids numerically; the sort is stable, so equal
  // keys keep their read order.
  std::stable_sort(table.begin(), table.end(), [](const Node& a, const Node& b) {
    if (a.named != b.named) return a.named;
    return a.named ? a.name < b.name : a.id < b.id;
  });
}

// Puts the added data entry at type/name (language neutral) into the tree.
void InsertResource(std::vector<Node>& root, const std::string& name, const std::string& type,
                    uint32_t size, const std::string& path) {
  auto found =
      std::find_if(root.begin(), root.end(), [&](const Node& n) { return IsNamed(n, type); });
  if (found == root.end()) {
    root.push_back(NamedNode(type));
    found = root.end() - 1;
  }
  // A type entry pointing straight at data has no names table to add to.
  if (found->leaf) throw KoruError(path + ": damaged program headers or resources");
  std::vector<Node>& names = found->children;
  // An existing entry of the same name is dropped with all its languages, so one name is left
  // after the insertion.
  std::erase_if(names, [&](const Node& n) { return IsNamed(n, name); });
  // Language id 0 is the neutral language; size is the data file's length, and the RVA is set only
  // when WriteTree places the data.
  Node language;
  language.leaf = language.added = true;
  language.size = size;
  names.push_back(NamedNode(name));
  names.back().children.push_back(language);
  SortTable(names);
  // names is not touched after this, since sorting root moves the type nodes and their children
  // vectors.
  SortTable(root);
}

// The tree as the loader reads it: the tables breadth first, the data entries, the names,
// the resources' data; the added data follows at the returned size's 8-byte boundary.
std::vector<uint8_t> WriteTree(const std::vector<Node>& root, uint32_t section_rva) {
  // The index loop walks tables while new ones are appended, which gives breadth-first order;
  // pointers stay valid because the tree is const here.
  std::vector<const std::vector<Node>*> tables{&root};
  for (size_t i = 0; i < tables.size(); ++i) {
    for (const Node& n : *tables[i]) {
      if (!n.leaf) tables.push_back(&n.children);
    }
  }
  std::map<const void*, uint32_t> at;
  uint32_t end = 0;
  // Offsets count from the tree's start, which becomes the new section's start. Example: type
  // "ARC" holding name "X" with one language gives three 24-byte tables ending at 72, one data
  // entry ending at 88, names at 88 (8 bytes) and 96 (4 bytes) ending at 100, and a tree of 104
  // bytes, so the added data lands at section_rva + 104.
  for (const auto* table : tables)
    at[table] = end, end += 16 + 8 * static_cast<uint32_t>(table->size());
  for (const auto* table : tables) {
    for (const Node& n : *table) {
      if (n.leaf) at[&n] = end, end += 16;
    }
  }
  std::map<const void*, uint32_t> name_at;
  for (const auto* table : tables) {
    for (const Node& n : *table) {
      if (n.named) name_at[&n] = end, end += AlignUp(2 + 2 * n.name.size(), 2);
    }
  }
  std::map<const void*, uint32_t> bytes_at;
  for (const auto* table : tables) {
    for (const Node& n : *table) {
      // Kept data starts on 8-byte boundaries; the added entry has no bytes, so it takes no room
      // here.
      if (!n.bytes.empty()) bytes_at[&n] = end = AlignUp(end, 8), end += n.size;
    }
  }
  std::vector<uint8_t> out(AlignUp(end, 8));
  for (const auto* table : tables) {
    // Table fields other than the two counts stay zero.
    uint8_t* p = &out[at[table]];
    const auto named =
        std::count_if(table->begin(), table->end(), [](const Node& n) { return n.named; });
    Store16(p + 12, static_cast<uint32_t>(named));
    Store16(p + 14, static_cast<uint32_t>(table->size() - named));
    for (size_t i = 0; i < table->size(); ++i) {
      const Node& n = (*table)[i];
      StoreUInt32(p + 16 + 8 * i, n.named ? kSubdirectory | name_at[&n] : n.id);
      StoreUInt32(p + 20 + 8 * i, n.leaf ? at[&n] : kSubdirectory | at[&n.children]);
      if (n.leaf) {
        uint8_t* data = &out[at[&n]];
        uint32_t rva = n.rva;
        // The added data starts right after the tree, where AddExeResource writes it.
        if (n.added) rva = section_rva + static_cast<uint32_t>(out.size());
        if (!n.bytes.empty()) {
          rva = section_rva + bytes_at[&n];
          std::copy(n.bytes.begin(), n.bytes.end(), out.begin() + bytes_at[&n]);
        }
        StoreUInt32(data, rva);
        StoreUInt32(data + 4, n.size);
        StoreUInt32(data + 8, n.code_page);
      }
      if (n.named) {
        uint8_t* text = &out[name_at[&n]];
        Store16(text, static_cast<uint32_t>(n.name.size()));
        for (size_t c = 0; c < n.name.size(); ++c) Store16(text + 2 + 2 * c, n.name[c]);
      }
    }
  }
  return out;
}

std::vector<uint8_t> ReadBytes(platform::File& file, int64_t position, int64_t count) {
  std::vector<uint8_t> bytes(static_cast<size_t>(count));
  file.SetPosition(position);
  file.ReadExact(bytes.data(), count);
  return bytes;
}

void WriteZeros(platform::File& file, int64_t count) {
  const std::vector<uint8_t> zeros(static_cast<size_t>(std::min<int64_t>(count, 4096)));
  for (; count > 0; count -= static_cast<int64_t>(zeros.size())) {
    file.WriteExact(zeros.data(), std::min<int64_t>(count, static_cast<int64_t>(zeros.size())));
  }
}

}  // namespace

void AddExeResource(platform::Env& env, const std::string& exe_path, const std::string& out_path,
                    const std::string& res_name, const std::string& res_type,
                    const std::string& data_path) {
  platform::FileSystem& files = env.files();
  platform::OpenOptions read;
  read.access = platform::FileAccess::kRead;
  read.share = platform::FileShare::kRead;
  std::unique_ptr<platform::File> exe = files.OpenFile(exe_path, read);
  std::unique_ptr<platform::File> data = files.OpenFile(data_path, read);
  const int64_t exe_size = exe->GetSize();
  const int64_t data_size = data->GetSize();
  std::vector<uint8_t> head = ReadBytes(*exe, 0, std::min(exe_size, kMaxHeaderBytes));
  const Bytes h(head.data(), static_cast<int64_t>(head.size()), exe_path);
  // Checks the MZ signature and, at the offset stored at 0x3C, the "PE\0\0" signature read as a
  // little-endian value.
  if (head.size() < 2 || head[0] != 'M' || head[1] != 'Z' || h.U32(h.U32(0x3C)) != 0x4550) {
    throw KoruError(exe_path + ": not a Windows program");
  }
  const int64_t pe = h.U32(0x3C);
  // The optional header follows the 4-byte signature and the 20-byte file header.
  const int64_t opt = pe + 24;
  const uint32_t magic = h.U16(opt);
  // 0x10B is PE32, whose data directories begin at 96; 0x20B is PE32+, at 112; any other magic
  // gives 0 and is rejected below.
  const int64_t dirs = magic == 0x10B ? 96 : magic == 0x20B ? 112 : 0;
  const uint32_t section_alignment = h.U32(opt + 32), file_alignment = h.U32(opt + 36);
  // The directory count must reach the security entry and SizeOfOptionalHeader must cover it, so
  // the reads of the resource and security entries below are valid.
  if (dirs == 0 || h.U32(opt + dirs - 4) <= kSecurityDirectory ||
      h.U16(pe + 20) < dirs + 8 * (kSecurityDirectory + 1) || section_alignment == 0 ||
      file_alignment == 0) {
    throw KoruError(exe_path + ": damaged program headers or resources");
  }
  h.Need(opt, dirs + 8 * (kSecurityDirectory + 1));
  // A nonzero certificate table size means the program carries a signature.
  if (h.U32(opt + dirs + 8 * kSecurityDirectory + 4) != 0) {
    throw KoruError(exe_path + ": already signed; add the archive first, then sign the result");
  }
  const uint32_t sections = h.U16(pe + 6);
  // The section table follows the optional header, whose size the file header gives; the new
  // header goes right after the last one.
  const int64_t table = opt + h.U16(pe + 20);
  const int64_t new_header = table + kSectionHeaderSize * sections;
  int64_t first_raw = h.U32(opt + 60);  // SizeOfHeaders
  uint64_t image_end = 0;
  std::vector<Node> root;
  const uint32_t res_rva = h.U32(opt + dirs + 8 * kResourceDirectory);
  for (uint32_t i = 0; i < sections; ++i) {
    const int64_t s = table + kSectionHeaderSize * i;
    const uint32_t virtual_size = h.U32(s + 8), rva = h.U32(s + 12);
    const uint32_t raw_size = h.U32(s + 16), raw_at = h.U32(s + 20);
    // Headers must end before the first section data, so the lowest raw offset bounds where a new
    // header can go.
    if (raw_size > 0) first_raw = std::min<int64_t>(first_raw, raw_at);
    // The loader places each section at the end of the one before, by its virtual size.
    const uint32_t span = virtual_size != 0 ? virtual_size : raw_size;
    image_end = std::max<uint64_t>(image_end, uint64_t{rva} + span);
    // Only the section whose raw data holds the resource directory is read; the RVA must fall
    // within both its virtual and its raw extent.
    if (res_rva == 0 || res_rva < rva || res_rva - rva >= std::min(span, raw_size)) continue;
    if (raw_size > kMaxResourceSection || int64_t{raw_at} + raw_size > exe_size) h.Need(-1, 0);
    const std::vector<uint8_t> section = ReadBytes(*exe, raw_at, raw_size);
    // The directory's offset inside the section; ReadTable's offsets count from there.
    const uint32_t base = res_rva - rva;
    // Tools that look for the resources by the section's name find the new tree.
    if (std::equal(head.begin() + s, head.begin() + s + 8, ".rsrc\0\0\0")) {
      std::copy_n(".oldrsrc", 8, head.begin() + s);
    }
    int64_t held = 0;
    ReadTable(Bytes(section.data() + base, raw_size - base, exe_path), res_rva, 0, 0, held, root);
  }
  // The new header is written into head, so it must fit both inside head and before the first
  // section's data.
  if (new_header + kSectionHeaderSize > std::min<int64_t>(first_raw, head.size())) {
    throw KoruError(exe_path + ": no room for one more section header");
  }
  // The new section follows the highest section end, rounded to SectionAlignment.
  const uint32_t new_rva = AlignUp(image_end, section_alignment);
  const auto too_large = [&] {
    return KoruError(
        Format("%s: with %s as its resource the program's image would pass %lld bytes (1 GiB), the "
               "most a 32-bit setup program can count on mapping",
               exe_path.c_str(), data_path.c_str(), static_cast<long long>(kMaxResourceImageSize)));
  };
  if (data_size > kMaxResourceImageSize || image_end > kMaxResourceImageSize) throw too_large();
  // The 32-bit size is in range, since the check above bounds data_size by kMaxResourceImageSize.
  InsertResource(root, res_name, res_type, static_cast<uint32_t>(data_size), exe_path);
  const std::vector<uint8_t> tree = WriteTree(root, new_rva);
  const int64_t section_size = static_cast<int64_t>(tree.size()) + data_size;
  const int64_t image_size = int64_t{new_rva} + section_size;
  if (AlignUp(static_cast<uint64_t>(image_size), section_alignment) > kMaxResourceImageSize) {
    throw too_large();
  }
  // The new section's raw data goes after the whole input, rounded to FileAlignment, so every
  // input byte, including any after the last section, keeps its offset.
  const int64_t raw_at = AlignUp(static_cast<uint64_t>(exe_size), file_alignment);
  const uint32_t raw_size = AlignUp(static_cast<uint64_t>(section_size), file_alignment);
  uint8_t* header = &head[new_header];
  std::copy_n(".rsrc\0\0\0", 8, header);
  StoreUInt32(header + 8, static_cast<uint32_t>(section_size));
  StoreUInt32(header + 12, new_rva);
  StoreUInt32(header + 16, raw_size);
  StoreUInt32(header + 20, static_cast<uint32_t>(raw_at));
  StoreUInt32(header + 36, kReadOnlyData);
  Store16(&head[pe + 6], sections + 1);
  StoreUInt32(&head[opt + 8], h.U32(opt + 8) + raw_size);  // SizeOfInitializedData
  // SizeOfImage: the new section's end rounded to SectionAlignment.
  StoreUInt32(&head[opt + 56], AlignUp(static_cast<uint64_t>(image_size), section_alignment));
  StoreUInt32(&head[opt + 64], 0);  // no checksum: signing or nothing sets it
  // The resource directory now points at the new tree; the old tree's bytes stay in the file.
  StoreUInt32(&head[opt + dirs + 8 * kResourceDirectory], new_rva);
  StoreUInt32(&head[opt + dirs + 8 * kResourceDirectory + 4], static_cast<uint32_t>(section_size));

  platform::OpenOptions create;
  create.access = platform::FileAccess::kWrite;
  create.disposition = platform::FileDisposition::kCreateAlways;
  std::unique_ptr<platform::File> out = files.OpenFile(out_path, create);
  out->WriteExact(head.data(), static_cast<int64_t>(head.size()));
  // head was written from its patched copy, so copying resumes at the first byte past it.
  exe->SetPosition(static_cast<int64_t>(head.size()));
  // A count of 0 would copy the whole file.
  if (exe_size > static_cast<int64_t>(head.size())) {
    CopyStreamData(*out, *exe, exe_size - static_cast<int64_t>(head.size()));
  }
  // Pads the input's end up to raw_at, e.g. 144 zero bytes for a 70000-byte input at alignment
  // 512.
  WriteZeros(*out, raw_at - exe_size);
  out->WriteExact(tree.data(), static_cast<int64_t>(tree.size()));
  data->SetPosition(0);
  if (data_size > 0) CopyStreamData(*out, *data, data_size);
  // Pads the section to its raw size, a multiple of FileAlignment.
  WriteZeros(*out, raw_size - section_size);
  out->Flush();
}

}  // namespace koru::tools
