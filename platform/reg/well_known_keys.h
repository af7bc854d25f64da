// Keys of Windows' registry that qvl reads and writes, below
// HKEY_LOCAL_MACHINE, each spelled once.
#pragma once

namespace qvl::reg {

// The serial ports Windows has right now: value texts are port names.
inline constexpr char kSerialCommKey[] = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
// The device tree: every device Windows knows, plugged in or not.
inline constexpr char kDeviceTreeKey[] = "SYSTEM\\CurrentControlSet\\Enum";
// The FTDI driver's devices in the tree.
inline constexpr char kFtdiBusKey[] = "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS";
// What a SYSTEM hive, or a .reg file, holds: the control sets and the key
// whose Current value names the one CurrentControlSet stands for.
inline constexpr char kSystemKey[] = "SYSTEM";
inline constexpr char kCurrentControlSet[] = "CurrentControlSet";
inline constexpr char kSelectKey[] = "SYSTEM\\Select";
inline constexpr char kSelectCurrentValue[] = "Current";
// Taken when nothing names the current control set.
inline constexpr char kFirstControlSet[] = "ControlSet001";
// The key below a device's key where its driver keeps its settings: a
// port's PortName, an FTDI converter's ConfigData.
inline constexpr char kDeviceParametersKey[] = "Device Parameters";
// The driver class keys a device's Driver value points into.
inline constexpr char kDriverClassKey[] = "SYSTEM\\CurrentControlSet\\Control\\Class";

}  // namespace qvl::reg
