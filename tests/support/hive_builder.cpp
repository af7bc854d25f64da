/*
 * Lays out a minimal hive byte by byte in a string, writes it to disk, then reopens it through
 * libhivex to add content. Both filling functions start from that empty hive, copy the tree's
 * SYSTEM key recursively into the root and commit to the same path. The commit runs only if the
 * earlier steps succeeded, so after a failed copy the file is still the empty hive.
 */
#include "tests/support/hive_builder.h"

#include <hivex.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/text/encodings.h"

namespace qvl::test {

namespace {

constexpr std::size_t kBaseBlock = 0x1000;
constexpr std::size_t kBin = 0x1000;

// The Put helpers store the low byte first, whatever the host's byte order: 0x8000 becomes 00 80.
// They do not grow the string, so the caller must keep the whole field inside it.
void Put16(std::string& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<char>(v);
  b[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}
void Put64(std::string& b, std::size_t at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}
std::uint32_t Get32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  // Going through unsigned char stops a byte of 0x80 or more from being sign-extended over the
  // higher bits.
  for (int i = 0; i < 4; ++i)
    v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return v;
}

// 2026-01-01 as a FILETIME.
constexpr std::uint64_t kTimestamp = 134116128000000000ull;

}  // namespace

bool WriteEmptyHive(const std::string& path) {
  // Two blocks of 4096 bytes, zeroed, so any field not set below reads as zero.
  std::string file(kBaseBlock + kBin, '\0');
  // Base block.
  file.replace(0, 4, "regf");
  Put32(file, 0x04, 1);  // primary sequence number
  Put32(file, 0x08, 1);  // secondary: equal, the hive is consistent
  Put64(file, 0x0C, kTimestamp);
  Put32(file, 0x14, 1);     // major version
  Put32(file, 0x18, 5);     // minor version
  Put32(file, 0x1C, 0);     // primary file
  Put32(file, 0x20, 1);     // direct memory load
  Put32(file, 0x24, 0x20);  // root cell, relative to the first bin
  Put32(file, 0x28, kBin);  // hive bins data size
  Put32(file, 0x2C, 1);     // clustering factor
  std::uint32_t checksum = 0;
  // XOR of the 127 dwords before offset 0x1FC, so every header field must be written before this
  // loop. The results 0 and 0xFFFFFFFF are not stored as they are but become 1 and 0xFFFFFFFE.
  for (std::size_t at = 0; at < 0x1FC; at += 4) checksum ^= Get32(file, at);
  if (checksum == 0) checksum = 1;
  if (checksum == 0xFFFFFFFF) checksum = 0xFFFFFFFE;
  Put32(file, 0x1FC, checksum);

  // The bin.
  const std::size_t bin = kBaseBlock;
  file.replace(bin, 4, "hbin");
  Put32(file, bin + 0x04, 0);     // its offset
  Put32(file, bin + 0x08, kBin);  // its size
  Put64(file, bin + 0x14, kTimestamp);

  // The root key (nk), named ROOT, with a compressed (ASCII) name.
  const std::size_t nkCell = 0x20, skCell = 0x78;
  std::size_t at = bin + nkCell;
  // A negative size marks a cell in use and includes this 4-byte field: 4 + 0x4C + 4 name bytes is
  // 84, rounded up to a multiple of 8.
  Put32(file, at, static_cast<std::uint32_t>(-88));
  at += 4;
  file.replace(at, 2, "nk");
  Put16(file, at + 0x02, 0x002C);  // hive entry, no delete, compressed name
  Put64(file, at + 0x04, kTimestamp);
  Put32(file, at + 0x10, 0xFFFFFFFF);  // no parent
  Put32(file, at + 0x1C, 0xFFFFFFFF);  // no subkey list
  Put32(file, at + 0x20, 0xFFFFFFFF);  // no volatile subkey list
  Put32(file, at + 0x28, 0xFFFFFFFF);  // no value list
  Put32(file, at + 0x2C, skCell);      // its security record
  Put32(file, at + 0x30, 0xFFFFFFFF);  // no class name
  // Length of the name in bytes; it must match the text written on the next line.
  Put16(file, at + 0x48, 4);
  file.replace(at + 0x4C, 4, "ROOT");

  // The security record (sk): a ring of one, used once; owner
  // Administrators, group SYSTEM, no access list (everyone may).
  at = bin + skCell;
  Put32(file, at, static_cast<std::uint32_t>(-72));
  at += 4;
  file.replace(at, 2, "sk");
  Put32(file, at + 0x04, skCell);
  Put32(file, at + 0x08, skCell);
  Put32(file, at + 0x0C, 1);
  // Descriptor size: a 20-byte header, 16 bytes of owner and 12 of group. The owner and group
  // offsets below count from the descriptor's start, hence 20 and 20 + 16 = 36.
  Put32(file, at + 0x10, 48);
  const std::size_t sd = at + 0x14;
  file[sd] = 1;                 // revision
  Put16(file, sd + 2, 0x8000);  // self-relative
  Put32(file, sd + 4, 20);      // owner
  Put32(file, sd + 8, 36);      // group
  const unsigned char owner[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};
  const unsigned char group[] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
  file.replace(sd + 20, sizeof owner, reinterpret_cast<const char*>(owner), sizeof owner);
  file.replace(sd + 36, sizeof group, reinterpret_cast<const char*>(group), sizeof group);

  // The rest of the bin: one free cell.
  Put32(file, bin + 0xC0, static_cast<std::uint32_t>(kBin - 0xC0));

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(file.data(), static_cast<std::streamsize>(file.size()));
  return static_cast<bool>(out);
}

namespace {

// Writes the values of one key, then creates and fills its children. The recursive call leaves out
// the control set, so only a direct child of the starting key is renamed. The first failure ends
// the whole copy.
bool Copy(hive_h* h, hive_node_h node, const reg::RegNode& from,
          const std::string& controlSet = {}) {
  // These own the bytes that the value records point into, so they must outlive the call that sets
  // the values.
  std::vector<std::string> names, data;
  std::vector<hive_set_value> values;
  names.reserve(from.Values().size());
  data.reserve(from.Values().size());
  for (const reg::RegValue& v : from.Values()) {
    names.push_back(v.name);
    std::string bytes(v.data.begin(), v.data.end());
    const bool text =
        v.type == reg::kRegSz || v.type == reg::kRegExpandSz || v.type == reg::kRegMultiSz;
    data.push_back(text ? text::Utf8ToUtf16(bytes) : bytes);
  }
  // Pointers are taken only once both vectors are complete, because a reallocation could move the
  // characters of short strings.
  for (std::size_t i = 0; i < names.size(); ++i)
    values.push_back({names[i].data(), static_cast<hive_type>(from.Values()[i].type),
                      data[i].size(), data[i].data()});
  if (!values.empty() && hivex_node_set_values(h, node, values.size(), values.data(), 0) != 0)
    return false;
  for (const auto& child : from.Children()) {
    // On disk the control set Windows boots with has its number.
    const std::string name =
        !controlSet.empty() && child->name == "CurrentControlSet" ? controlSet : child->name;
    const hive_node_h made = hivex_node_add_child(h, node, name.c_str());
    if (!made || !Copy(h, made, *child)) return false;
  }
  return true;
}

}  // namespace

bool WriteSystemHive(const std::string& path, const reg::MemoryRegistry& tree, int controlSet) {
  if (!WriteEmptyHive(path)) return false;
  hive_h* h = hivex_open(path.c_str(), HIVEX_OPEN_WRITE);
  if (!h) return false;
  char name[32];
  // Pads to three digits: 1 gives ControlSet001 and 12 gives ControlSet012.
  std::snprintf(name, sizeof name, "ControlSet%03d", controlSet);
  const reg::RegNode* system = tree.FindKey(reg::Root::LocalMachine, "SYSTEM");
  // A tree without a SYSTEM key is no failure; the hive then holds just the Select key.
  bool ok = !system || Copy(h, hivex_root(h), *system, name);
  const hive_node_h select = hivex_node_add_child(h, hivex_root(h), "Select");
  const std::uint32_t number = static_cast<std::uint32_t>(controlSet);
  // Low byte first, as a registry DWORD is stored: 1 becomes 01 00 00 00. The four values below
  // share this buffer.
  char dword[4] = {static_cast<char>(number), static_cast<char>(number >> 8),
                   static_cast<char>(number >> 16), static_cast<char>(number >> 24)};
  std::vector<std::string> keys{"Current", "Default", "Failed", "LastKnownGood"};
  std::vector<hive_set_value> values;
  for (std::string& key : keys) values.push_back({key.data(), hive_t_REG_DWORD, 4, dword});
  ok = ok && select && hivex_node_set_values(h, select, values.size(), values.data(), 0) == 0;
  ok = ok && hivex_commit(h, path.c_str(), 0) == 0;
  // Reached on success and failure alike, since the steps above record their outcome instead of
  // returning.
  hivex_close(h);
  return ok;
}

bool WriteHive(const std::string& path, const reg::MemoryRegistry& tree) {
  if (!WriteEmptyHive(path)) return false;
  hive_h* h = hivex_open(path.c_str(), HIVEX_OPEN_WRITE);
  if (!h) return false;
  const reg::RegNode* system = tree.FindKey(reg::Root::LocalMachine, "SYSTEM");
  // No control set is passed, so CurrentControlSet keeps its name here.
  bool ok = !system || Copy(h, hivex_root(h), *system);
  ok = ok && hivex_commit(h, path.c_str(), 0) == 0;
  hivex_close(h);
  return ok;
}

}  // namespace qvl::test
