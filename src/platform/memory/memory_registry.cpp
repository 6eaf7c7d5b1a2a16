/*
 * Keeps a registry in memory as three trees of shared nodes, one per root, and reads and writes it
 * as a line-based text form. OpenKey walks a split path from a root node and wraps the node it
 * reaches in a key handle that shares it. DeleteKeyTree, Clear and Deserialize detach nodes and
 * flag them deleted, so handles still holding those nodes read nothing and refuse writes. Subkeys
 * are found case-insensitively through lowercased map keys, and values through a linear
 * case-insensitive search. Deserialize parses into fresh trees and swaps them in only after the
 * whole text has parsed.
 */
#include "platform/memory/memory_registry.h"

#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/sjis.h"

namespace koru::platform {

// One key: its name as first spelled, its subkeys, its values in the order first written, and a
// flag set once the key has been taken out of its tree.
struct MemoryRegistry::Node {
  std::string name;
  // Lowercased map keys make lookup case-insensitive and make enumeration follow the lowercased
  // sort, so "Game" and "game" are one key that keeps the spelling it was created with.
  std::map<std::string, std::shared_ptr<Node>> subkeys;  // by AsciiLower(name)
  // A vector keeps the order in which values were first written; rewriting a value keeps both its
  // position and its first spelling.
  std::vector<std::pair<std::string, RegistryValue>> values;
  // Set by MarkDeleted on detached nodes: a handle still holding the node keeps working but sees
  // an empty key that refuses writes.
  bool deleted = false;

  // The pointer goes into values, so it stays valid only until that vector grows or loses an
  // entry.
  RegistryValue* FindValue(const std::string& value_name) {
    for (auto& value : values) {
      if (EqualsIgnoreCase(value.first, value_name)) return &value.second;
    }
    return nullptr;
  }
};

namespace {

using Node = MemoryRegistry::Node;

constexpr const char* kRootNames[3] = {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS"};

// Splits on backslashes and drops empty parts, so leading, trailing or doubled backslashes are
// ignored: "\Software\\Maker\" gives {"Software", "Maker"}, and "" gives no parts. The loop runs
// while start equals size so that the last part, which has no backslash after it, is still taken.
std::vector<std::string> SplitKeyPath(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t cut = FindFirstChar(path, '\\', start);
    if (cut == std::string_view::npos) cut = path.size();
    if (cut > start) parts.emplace_back(path.substr(start, cut - start));
    start = cut + 1;
  }
  return parts;
}

// Descends one level per part. A missing level yields nullptr, or with create set a new node named
// as the path spells it. With no parts the start node itself comes back.
std::shared_ptr<Node> Walk(std::shared_ptr<Node> node, const std::vector<std::string>& parts,
                           bool create) {
  for (const std::string& part : parts) {
    const std::string key = AsciiLower(part);
    auto it = node->subkeys.find(key);
    if (it == node->subkeys.end()) {
      if (!create) return nullptr;
      auto child = std::make_shared<Node>();
      child->name = part;
      it = node->subkeys.emplace(key, std::move(child)).first;
    }
    node = it->second;
  }
  return node;
}

// Flags the whole subtree; the nodes stay alive for as long as any key handle holds them.
void MarkDeleted(Node& node) {
  node.deleted = true;
  for (auto& subkey : node.subkeys) MarkDeleted(*subkey.second);
}

// A handle on one node. Shared ownership keeps the node alive after deletion, and from then on
// every read answers empty and every write false. Only the write methods check writable_.
class MemoryRegistryKey : public RegistryKey {
 public:
  MemoryRegistryKey(std::shared_ptr<Node> node, bool writable)
      : node_(std::move(node)), writable_(writable) {}

  std::optional<RegistryValue> ReadValue(const std::string& name) override {
    if (node_->deleted) return std::nullopt;
    const RegistryValue* value = node_->FindValue(name);
    if (value == nullptr) return std::nullopt;
    return *value;
  }

  bool WriteString(const std::string& name, const std::string& value) override {
    return WriteValue(name, RegistryValue{RegistryValueType::kString, value});
  }

  // A case-insensitive match is overwritten in place; a new name goes to the end of the list.
  bool WriteValue(const std::string& name, const RegistryValue& value) override {
    if (!writable_ || node_->deleted) return false;
    RegistryValue* existing = node_->FindValue(name);
    if (existing != nullptr) {
      *existing = value;
    } else {
      node_->values.emplace_back(name, value);
    }
    return true;
  }

  // Both WriteValue and Deserialize check FindValue before adding, so the first case-insensitive
  // match is the only one to remove.
  bool DeleteValue(const std::string& name) override {
    if (!writable_ || node_->deleted) return false;
    auto& values = node_->values;
    for (auto it = values.begin(); it != values.end(); ++it) {
      if (EqualsIgnoreCase(it->first, name)) {
        values.erase(it);
        return true;
      }
    }
    return false;
  }

  std::vector<std::string> SubkeyNames() override {
    std::vector<std::string> names;
    if (node_->deleted) return names;
    // Names come in map order, which is the order of the lowercased names.
    for (const auto& subkey : node_->subkeys) names.push_back(subkey.second->name);
    return names;
  }

  std::vector<std::string> ValueNames() override {
    std::vector<std::string> names;
    if (node_->deleted) return names;
    for (const auto& value : node_->values) names.push_back(value.first);
    return names;
  }

  // Both counts are 0 for a deleted key, matching the empty name lists.
  size_t SubkeyCount() override { return node_->deleted ? 0 : node_->subkeys.size(); }
  size_t ValueCount() override { return node_->deleted ? 0 : node_->values.size(); }

 private:
  std::shared_ptr<Node> node_;
  bool writable_;
};

// --- text form ---

std::string Escape(std::string_view text) {
  // Writes control bytes, DEL, '%' and '"' as "%XX" in upper-case hex, so an escaped text never
  // holds a line break and never holds a quote that could end a value name early: '"' becomes
  // "%22" and a line feed "%0A". Bytes 0x80 and above pass unchanged.
  std::string out;
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '%' || c == '"') {
      char buffer[4];
      // Four bytes hold "%XX" and its terminating NUL.
      std::snprintf(buffer, sizeof(buffer), "%%%02X", byte);
      out += buffer;
    } else {
      out += c;
    }
  }
  return out;
}

// Accepts digits in either case and returns -1 for anything else, which both parsers treat as an
// error.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reverses Escape. Every '%' must be followed by two hex digits; a short escape at the end such as
// "%4" throws.
std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // i + 2 >= size means fewer than two characters follow the '%'.
    if (i + 2 >= text.size() || HexDigit(text[i + 1]) < 0 || HexDigit(text[i + 2]) < 0) {
      throw KoruError(kRegistryTextError);
    }
    out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
    i += 2;
  }
  return out;
}

// Lowercase two-digit hex joined by commas: the bytes 01 and FF give "01,ff", and no bytes give
// "".
std::string HexBytes(std::string_view bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char buffer[4];
    std::snprintf(buffer, sizeof(buffer), i == 0 ? "%02x" : ",%02x",
                  static_cast<unsigned char>(bytes[i]));
    out += buffer;
  }
  return out;
}

// Reads pairs of hex digits separated by single commas, as HexBytes writes them. An odd digit
// count, another separator or a non-hex character throws; "" gives no bytes.
std::string ParseHexBytes(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (i + 1 >= text.size() || HexDigit(text[i]) < 0 || HexDigit(text[i + 1]) < 0) {
      throw KoruError(kRegistryTextError);
    }
    out += static_cast<char>(HexDigit(text[i]) * 16 + HexDigit(text[i + 1]));
    i += 2;
    if (i < text.size()) {
      if (text[i] != ',') throw KoruError(kRegistryTextError);
      ++i;
    }
  }
  return out;
}

void SerializeNode(const Node& node, const std::string& path, std::string* out) {
  // A node gets its own section when it has values or has no subkeys. A key with only subkeys
  // needs no section because Deserialize re-creates it from a child's path, while an empty leaf
  // would otherwise be lost.
  if (!node.values.empty() || node.subkeys.empty()) {
    *out += "[" + Escape(path) + "]\n";
    for (const auto& [name, value] : node.values) {
      *out += "\"" + Escape(name) + "\"=";
      // Each type prefix matches one branch of ParseValueData; the two string types are escaped
      // text, the others hex bytes.
      switch (value.type) {
        case RegistryValueType::kString:
          *out += "sz:" + Escape(value.data);
          break;
        case RegistryValueType::kExpandString:
          *out += "expand:" + Escape(value.data);
          break;
        case RegistryValueType::kDword:
          *out += "dword:" + HexBytes(value.data);
          break;
        case RegistryValueType::kOther:
          *out += "hex:" + HexBytes(value.data);
          break;
      }
      *out += "\n";
    }
  }
  // Children follow depth-first in map order, their paths built from their names as spelled.
  for (const auto& subkey : node.subkeys) {
    SerializeNode(*subkey.second, path + "\\" + subkey.second->name, out);
  }
}

// Splits on LF and strips one trailing CR from each line. A final newline adds no empty line;
// empty lines in the middle are kept as empty views.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The prefix picks the type and an unknown prefix throws. substr clamps its count, so data shorter
// than a prefix simply fails to match it.
RegistryValue ParseValueData(std::string_view data) {
  auto starts = [&](std::string_view prefix) { return data.substr(0, prefix.size()) == prefix; };
  if (starts("sz:")) return {RegistryValueType::kString, Unescape(data.substr(3))};
  if (starts("expand:")) return {RegistryValueType::kExpandString, Unescape(data.substr(7))};
  if (starts("hex:")) return {RegistryValueType::kOther, ParseHexBytes(data.substr(4))};
  if (starts("dword:")) return {RegistryValueType::kDword, ParseHexBytes(data.substr(6))};
  throw KoruError(kRegistryTextError);
}

}  // namespace

// Clear fills each slot of roots_ with an empty root node.
MemoryRegistry::MemoryRegistry() { Clear(); }

MemoryRegistry::~MemoryRegistry() = default;

// Flags the old trees first so that key handles opened before go dead, then gives each root a new
// node. On the first call the slots are empty and nothing is flagged.
void MemoryRegistry::Clear() {
  for (auto& root : roots_) {
    if (root) MarkDeleted(*root);
    root = std::make_shared<Node>();
  }
}

std::unique_ptr<RegistryKey> MemoryRegistry::OpenKey(RegistryRoot root, const std::string& path,
                                                     bool create, bool writable) {
  // roots_ is indexed by the enum's value, which follows the order of kRootNames.
  std::shared_ptr<Node> node = Walk(roots_[static_cast<int>(root)], SplitKeyPath(path), create);
  if (!node) return nullptr;
  return std::make_unique<MemoryRegistryKey>(std::move(node), writable);
}

// The last level of name is removed from the key reached through parent and the remaining levels.
// For example, parent "Software" and name "Maker\Game" walk Software, then Maker, and remove
// "game". Nothing is created on the way, and an empty name or any missing level returns false.
bool MemoryRegistry::DeleteKeyTree(RegistryRoot root, const std::string& parent,
                                   const std::string& name) {
  std::vector<std::string> parts = SplitKeyPath(name);
  if (parts.empty()) return false;
  const std::string last = AsciiLower(parts.back());
  parts.pop_back();
  std::shared_ptr<Node> node = Walk(roots_[static_cast<int>(root)], SplitKeyPath(parent), false);
  if (node) node = Walk(node, parts, false);
  if (!node) return false;
  auto it = node->subkeys.find(last);
  if (it == node->subkeys.end()) return false;
  // Flagging before the erase makes open handles into the subtree go dead even though they keep
  // its nodes alive.
  MarkDeleted(*it->second);
  node->subkeys.erase(it);
  return true;
}

std::string MemoryRegistry::Serialize() const {
  std::string out = "; korusetup registry 1\n";
  for (int i = 0; i < 3; ++i) {
    // Only the subkeys of each root are walked; the root's name starts every path.
    for (const auto& subkey : roots_[i]->subkeys) {
      SerializeNode(*subkey.second, std::string(kRootNames[i]) + "\\" + subkey.second->name, &out);
    }
  }
  return out;
}

// Parsing fills fresh trees, so text that throws part-way leaves the current registry and its open
// handles untouched.
void MemoryRegistry::Deserialize(std::string_view text) {
  std::shared_ptr<Node> fresh[3] = {std::make_shared<Node>(), std::make_shared<Node>(),
                                    std::make_shared<Node>()};
  std::shared_ptr<Node> current;
  for (std::string_view line : SplitLines(text)) {
    // Skips blank lines and lines starting with ';', such as the header line Serialize writes.
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[') {
      if (line.back() != ']') throw KoruError(kRegistryTextError);
      std::vector<std::string> parts = SplitKeyPath(Unescape(line.substr(1, line.size() - 2)));
      // The first part must name a root, compared case-insensitively. A section naming only the
      // root, such as "[HKEY_USERS]", leaves current on that root node itself.
      if (parts.empty()) throw KoruError(kRegistryTextError);
      int root = -1;
      for (int i = 0; i < 3; ++i) {
        if (EqualsIgnoreCase(parts[0], kRootNames[i])) root = i;
      }
      if (root < 0) throw KoruError(kRegistryTextError);
      parts.erase(parts.begin());
      // Walk creates missing levels, so sections may come in any order and parent keys need no
      // section of their own.
      current = Walk(fresh[root], parts, true);
      continue;
    }
    // The search starts past the opening quote. Escape turns every '"' inside a name into %22, so
    // the first quote followed by '=' ends the name.
    const size_t equals = line.find("\"=", 1);
    // A value line before any section, or one that does not start with a quote, throws.
    if (!current || line.front() != '"' || equals == std::string_view::npos) {
      throw KoruError(kRegistryTextError);
    }
    const std::string name = Unescape(line.substr(1, equals - 1));
    RegistryValue value = ParseValueData(line.substr(equals + 2));
    // A name repeated within one section keeps its first position and takes the last line's data.
    RegistryValue* existing = current->FindValue(name);
    if (existing != nullptr) {
      *existing = std::move(value);
    } else {
      current->values.emplace_back(name, std::move(value));
    }
  }
  // Old trees are flagged and replaced only after every line has parsed.
  for (int i = 0; i < 3; ++i) {
    MarkDeleted(*roots_[i]);
    roots_[i] = fresh[i];
  }
}

}  // namespace koru::platform
