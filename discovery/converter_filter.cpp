#include "discovery/converter_filter.h"

namespace qvl::discovery {

bool IsOfferedConverter(const SerialPortInfo& port) {
  return port.manufacturer == "FTDI" || port.manufacturer == "FIDI";
}

std::string MakeItemText(const std::string& portName, const std::string& manufacturer,
                         const std::string& serialNumber) {
  return portName + "*" + manufacturer + "*" + serialNumber;
}

std::string ConverterEntryText(const SerialPortInfo& port) {
  std::string text = MakeItemText(port.portName, port.manufacturer, port.serialNumber);
  if (port.inUse) text += kInUseMark;
  return text;
}

std::vector<std::string> ConverterEntries(const std::vector<SerialPortInfo>& ports) {
  std::vector<std::string> entries;
  for (const SerialPortInfo& port : ports)
    if (IsOfferedConverter(port)) entries.push_back(ConverterEntryText(port));
  return entries;
}

}  // namespace qvl::discovery
