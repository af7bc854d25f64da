/*
 * Builds the registry path of one USB device's node from its ids and serial number, opens it and
 * hands its HardwareID text to the revision parser.
 */
#include "discovery/usb_node.h"

#include "discovery/hardware_id.h"
#include "discovery/registry_reader.h"
#include "platform/reg/well_known_keys.h"

namespace qvl::discovery {

std::optional<std::uint16_t> UsbRevision(reg::Registry& registry, const std::string& vendorId,
                                         const std::string& productId,
                                         const std::string& serialNumber) {
  // Must come before the path is built: with an empty serial number the path would name the parent
  // key.
  if (vendorId.empty() || productId.empty() || !reg::IsAddressableKeyName(serialNumber))
    return std::nullopt;
  RegKeyReader usb(registry);
  if (!usb.Open(std::string("HKLM\\") + reg::kDeviceTreeKey + "\\USB\\VID_" +
                DisplayUsbId(vendorId) + "&PID_" + DisplayUsbId(productId) + "\\" + serialNumber))
    return std::nullopt;
  return HardwareIdRevision(usb.ReadString("HardwareID"));
}

}  // namespace qvl::discovery
