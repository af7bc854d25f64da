// The FTDI chips the driver serves, one entry each: how a port's chip is
// told (its USB product id, and the device's revision, bcdDevice, where one
// product id stands for two chips), how many channels it has, and whether
// it is a hi-speed chip (whose divisors may select a 12 MHz base instead of
// the 3 MHz every chip has). A new family is one more entry here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvl::chips {

// The vendor id of every FTDI chip, as the USB device reports it.
inline constexpr std::uint16_t kFtdiVendorId = 0x0403;
// The product id a converter is taken for when nothing says which it is:
// the one-channel full-speed chips' (FT232R, FT232BM).
inline constexpr std::uint16_t kDefaultProductId = 0x6001;

struct ChipFamily {
  const char* name;         // "FT232R", "FT-X", ...
  std::uint16_t revision;   // the USB device's bcdDevice
  std::uint16_t productId;  // the USB product id its ports carry
  int channels;             // ports per chip: A, or A-B, or A-D
  bool hiSpeed;             // divisors with bit 17 run from 12 MHz
};

// Every family, in the order of their revisions.
const std::vector<ChipFamily>& Families();

// The family of a port: told by the revision where one is known, else by
// the product id where that alone tells. Nothing when neither tells
// (6010 is FT2232D or FT2232H; 6001 is FT232BM or FT232R).
const ChipFamily* FamilyOf(std::uint16_t productId, std::optional<std::uint16_t> revision);

// The chip as a person reads it: its family's name, or the names of the
// families it can be ("FT232BM or FT232R") when the revision does not
// tell; empty for a product id the driver does not serve.
std::string ChipText(std::uint16_t productId, std::optional<std::uint16_t> revision);

// True for the product ids the FTDI driver serves ports of.
bool IsServedProduct(std::uint16_t productId);

// How many channels a chip of this product id has (1 when unknown).
int ChannelsOf(std::uint16_t productId);

// Whether the chips of this product id are hi-speed ones: all of them,
// none of them, or it cannot be told without the revision (6010).
enum class Speed { Full, High, Unknown };
Speed SpeedOf(std::uint16_t productId, std::optional<std::uint16_t> revision);

// A USB id as the registry and udev write it: four upper-case hex digits
// ("0403", "6001"). And read back from any hex spelling ("403", "6001",
// "0x6015"); nothing for what is no 16-bit hex number.
std::string IdText(std::uint16_t id);
// The same in lower case, as sysfs and udev rules spell it ("6a0f").
std::string SysfsIdText(std::uint16_t id);
std::optional<std::uint16_t> ParseId(std::string_view text);

}  // namespace qvl::chips
