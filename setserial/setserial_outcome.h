// What to tell the user after setserial has run, in plain words.
#pragma once

#include <cstdint>
#include <string>

namespace qvl {

// The Debian package that brings setserial.
constexpr const char* kSetSerialPackage = "setserial";

// setserial's own exit status when it cannot open the device.
constexpr int kSetSerialCannotOpen = 201;

// After RunSetSerial(device, divisor) returned `status`. `setserialPath` is
// what FindSetSerialPath found (empty: not installed); `output` what
// setserial printed, quoted when not empty.
std::string DescribeApplyOutcome(int status, const std::string& device, std::int32_t divisor,
                                 const std::string& setserialPath, const std::string& output);

// After ResetSerial(device) returned `status`.
std::string DescribeResetOutcome(int status, const std::string& device,
                                 const std::string& setserialPath, const std::string& output);

}  // namespace qvl
