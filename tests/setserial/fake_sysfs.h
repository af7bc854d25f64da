// A small sysfs tree in a temporary folder, laid out like the kernel's:
// class/tty/<name> links into devices/, each tty's "device" link points at
// its port or interface folder, and USB device folders carry the id files.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

namespace qvl::test {

class FakeSysfs {
 public:
  explicit FakeSysfs(const std::string& tag)
      : root_(std::filesystem::path(::testing::TempDir()) /
              ("qvl-sysfs-" + tag + "-" + std::to_string(getpid()))) {
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "class" / "tty");
  }
  ~FakeSysfs() { std::filesystem::remove_all(root_); }

  std::string Root() const { return root_.string(); }

  // A USB device folder below usb1 with the given attributes (empty ones
  // are left out, as the kernel does for missing strings).
  std::filesystem::path UsbDevice(const std::string& busPort, const std::string& vendor,
                                  const std::string& product, const std::string& serial,
                                  const std::string& manufacturer, const std::string& productName) {
    const auto dir = root_ / "devices" / "pci0000:00" / "0000:00:14.0" / "usb1" / busPort;
    std::filesystem::create_directories(dir);
    Attr(dir, "idVendor", vendor);
    Attr(dir, "idProduct", product);
    Attr(dir, "serial", serial);
    Attr(dir, "manufacturer", manufacturer);
    Attr(dir, "product", productName);
    return dir;
  }

  // A usb-serial tty (ftdi_sio style): <interface>/<tty>/tty/<tty>, whose
  // device link points at the port folder <interface>/<tty>. With
  // `interface` >= 0 the interface folder carries its bInterfaceNumber.
  void UsbSerialTty(const std::filesystem::path& usbDevice, const std::string& tty,
                    int interface = -1) {
    const auto iface = usbDevice / (usbDevice.filename().string() + ":1." +
                                    std::to_string(interface < 0 ? 0 : interface));
    Tty(iface / tty, tty);
    if (interface >= 0) {
      char number[8];
      std::snprintf(number, sizeof number, "%02x", interface);
      Attr(iface, "bInterfaceNumber", number);
    }
  }

  // An attribute file of a device folder, as the kernel writes it.
  static void Attr(const std::filesystem::path& dir, const char* name, const std::string& value) {
    if (!value.empty()) std::ofstream(dir / name) << value << "\n";  // sysfs ends values with \n
  }

  // A tty whose device is `deviceDir` (anywhere below devices/).
  void Tty(const std::filesystem::path& deviceDir, const std::string& tty) {
    const auto classDir = deviceDir / "tty" / tty;
    std::filesystem::create_directories(classDir);
    std::filesystem::create_directory_symlink(std::filesystem::path("../.."), classDir / "device");
    std::filesystem::create_directory_symlink(
        std::filesystem::relative(classDir, root_ / "class" / "tty"),
        root_ / "class" / "tty" / tty);
  }

  // A UART of the serial core (a 16550) with its clock, as sysfs shows it
  // beside the tty: uartclk, 16 times the driver's baud_base.
  void SerialCoreTty(const std::string& tty, const std::string& uartclk) {
    const auto device = root_ / "devices" / "platform" / "serial8250";
    Tty(device, tty);
    Attr(device / "tty" / tty, "uartclk", uartclk);
  }

  // A virtual tty without a device link.
  void VirtualTty(const std::string& tty) {
    const auto classDir = root_ / "devices" / "virtual" / "tty" / tty;
    std::filesystem::create_directories(classDir);
    std::filesystem::create_directory_symlink(
        std::filesystem::relative(classDir, root_ / "class" / "tty"),
        root_ / "class" / "tty" / tty);
  }

  std::filesystem::path Devices() const { return root_ / "devices"; }

 private:
  std::filesystem::path root_;
};

}  // namespace qvl::test
