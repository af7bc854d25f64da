/*
 * Finds the ttys that belong to USB devices by following each class/tty entry into the device tree
 * and climbing to the folder with the USB ids. The attributes read there fill one UsbSerialDevice
 * each, and the list is sorted before it is returned. The members work out chip, speed and display
 * name from those stored values on every call, without reading sysfs again.
 */
#include "setserial/usb_serial_devices.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace qvl {
namespace fs = std::filesystem;
namespace {

// A sysfs attribute's first line, without the line feed; empty when absent.
std::string ReadAttribute(const fs::path& dir, const char* name) {
  std::ifstream in(dir / name);
  std::string line;
  // A file that cannot be opened or read looks the same to the caller as an empty one.
  if (!in || !std::getline(in, line)) return std::string();
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// Compares whole path components, so /sys2 is not within /sys. Links and ".." are not resolved
// here: both paths must already be canonical. The root counts as within itself.
bool IsWithin(const fs::path& path, const fs::path& root) {
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

// Walks up from the tty's device folder to the first folder carrying a USB
// device's ids; stays inside the sysfs root. Empty when there is none (a
// built-in UART, a virtual console). `interfaceFolder` gets the USB
// interface passed on the way (the one with bInterfaceNumber).
fs::path FindUsbParent(fs::path dir, const fs::path& root, fs::path* interfaceFolder) {
  // From .../1-1/1-1:1.0/ttyUSB0 the walk notes 1-1:1.0 as the interface and returns 1-1. A failed
  // file check counts as "not there", and the walk goes on upwards.
  std::error_code ec;
  while (IsWithin(dir, root) && dir != root) {
    if (fs::is_regular_file(dir / "idVendor", ec) && fs::is_regular_file(dir / "idProduct", ec))
      return dir;
    // The first interface met, the one nearest the tty, is kept.
    if (interfaceFolder->empty() && fs::is_regular_file(dir / "bInterfaceNumber", ec))
      *interfaceFolder = dir;
    dir = dir.parent_path();
  }
  return fs::path();
}

// ttyUSB2 < ttyUSB10: digit runs compare by value.
bool NaturalLess(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (std::isdigit(static_cast<unsigned char>(a[i])) &&
        std::isdigit(static_cast<unsigned char>(b[j]))) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
      while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
      std::string da = a.substr(i, ei - i), db = b.substr(j, ej - j);
      // For a run of zeros find_first_not_of gives npos, which min turns into the run's length:
      // the run becomes empty, so "0" and "00" compare equal.
      da.erase(0, std::min(da.find_first_not_of('0'), da.size()));
      db.erase(0, std::min(db.find_first_not_of('0'), db.size()));
      // Without leading zeros the longer run is the larger number: "2" comes before "10" by length
      // 1 < 2. No conversion to an integer means no overflow on long runs.
      if (da.size() != db.size()) return da.size() < db.size();
      if (da != db) return da < db;
      i = ei;
      j = ej;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  // One name is used up: the one with less left comes first. Equal names give false, as std::sort
  // requires.
  return a.size() - i < b.size() - j;
}

}  // namespace

std::vector<UsbSerialDevice> ListUsbSerialDevices(const std::string& sysfsRoot,
                                                  const std::string& devDir) {
  std::vector<UsbSerialDevice> found;
  std::error_code ec;
  // The device paths below are canonical, so the root must be too, or IsWithin would reject them
  // all when sysfsRoot goes through a link.
  const fs::path root = fs::weakly_canonical(fs::path(sysfsRoot), ec);
  if (ec) return found;

  fs::directory_iterator it(root / "class" / "tty", ec);
  if (ec) return found;
  // increment(ec) instead of range-for: a vanished entry must not throw.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::directory_entry& entry = *it;
    const std::string name = entry.path().filename().string();
    // A separate error code, so that an entry that does not resolve is skipped without ending the
    // walk.
    std::error_code e;
    const fs::path device = fs::canonical(entry.path() / "device", e);
    if (e) continue;  // virtual terminals and the like have no device
    fs::path interface;
    const fs::path usb = FindUsbParent(device, root, &interface);
    if (usb.empty()) continue;

    UsbSerialDevice d;
    // Built from the tty's name; nothing checks here that the device file exists.
    d.devicePath = (fs::path(devDir) / name).string();
    d.vendorId = ReadAttribute(usb, "idVendor");
    d.productId = ReadAttribute(usb, "idProduct");
    d.serial = ReadAttribute(usb, "serial");
    d.manufacturer = ReadAttribute(usb, "manufacturer");
    d.product = ReadAttribute(usb, "product");
    d.revision = chips::ParseId(ReadAttribute(usb, "bcdDevice"));
    if (!interface.empty()) {
      const std::optional<std::uint16_t> number =
          chips::ParseId(ReadAttribute(interface, "bInterfaceNumber"));
      // Interface 1 becomes 'B'. The limit keeps the letter within A to Z; beyond it channel stays
      // 0.
      if (number && *number < 26) d.channel = static_cast<char>('A' + *number);
    }
    found.push_back(std::move(d));
  }

  std::sort(found.begin(), found.end(), [](const UsbSerialDevice& a, const UsbSerialDevice& b) {
    // The group decides first, and names are compared just within a group.
    if (a.IsFtdi() != b.IsFtdi()) return a.IsFtdi();
    return NaturalLess(a.devicePath, b.devicePath);
  });
  return found;
}

std::string UsbSerialDevice::Chip() const {
  const std::optional<std::uint16_t> product = chips::ParseId(productId);
  // An id that does not parse gives an empty text, as another vendor does; product is dereferenced
  // only after both tests.
  return IsFtdi() && product ? chips::ChipText(*product, revision) : std::string();
}

chips::Speed UsbSerialDevice::Speed() const {
  const std::optional<std::uint16_t> product = chips::ParseId(productId);
  return IsFtdi() && product ? chips::SpeedOf(*product, revision) : chips::Speed::Unknown;
}

std::string UsbSerialDevice::Name() const {
  const std::optional<std::uint16_t> product = chips::ParseId(productId);
  const bool channels = IsFtdi() && product && chips::ChannelsOf(*product) > 1;
  // Serial AB12 on channel B gives "AB12:B". A single-channel chip also has a channel letter from
  // its interface, but shows the plain serial, and an empty serial stays empty instead of becoming
  // ":B".
  if (channels && channel && !serial.empty()) return serial + ":" + channel;
  return serial;
}

// The window finds the picked device by comparing the chooser's text with this result, so the same
// device must give the same text each time.
std::string DescribeUsbSerialDevice(const UsbSerialDevice& device) {
  std::string text = device.devicePath;
  const std::string serial = device.Name();
  for (const std::string* part : {&device.product, &serial}) {
    if (!part->empty()) text += " - " + *part;
  }
  return text;
}

}  // namespace qvl
