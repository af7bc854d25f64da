// Running the system's setserial tool: redirect 38400 bit/s to a custom
// divisor ("spd_cust divisor N") and undo it again ("spd_normal").
//
// setserial is started directly with an argument vector, never through a
// shell, so whatever the device name holds it stays one argument.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvl {

// Searched after the directories of PATH: setserial lives in /bin or /sbin
// on most systems, and PATH of a desktop session often lacks the sbin dirs.
const std::vector<std::string>& SetSerialFallbackDirs();

// The first `dir/program` that is a regular file we may execute, looking in
// the entries of `pathList` (":"-separated) and then in `fallbackDirs`.
// Only absolute directories count: an empty or relative PATH entry would
// mean "the current directory", and the result must be a full path.
// Empty when nothing fits.
std::string FindExecutable(const std::string& program, const std::string& pathList,
                           const std::vector<std::string>& fallbackDirs);

// FindExecutable(program, $PATH, SetSerialFallbackDirs()). Callers pass
// "setserial".
std::string FindSetSerialPath(const std::string& program);

// True when setserial will take `device` as its device: not empty and not
// starting with '-', which setserial would read as one of its own options
// (so "-G" would change every port's settings instead of naming one).
bool IsSetSerialDevice(const std::string& device);

// Why `device` is refused, in one line: "\"-G\" is not a device path: ...".
std::string RefusedDeviceText(const std::string& device);

// {path, device, "spd_cust", "divisor", N}
std::vector<std::string> SetSerialArguments(const std::string& path, const std::string& device,
                                            std::int32_t divisor);
// {path, device, "spd_normal", "divisor", "0"}: 38400 means 38400 again,
// and no divisor stays stored for a later spd_cust to pick up.
std::vector<std::string> ResetSerialArguments(const std::string& path, const std::string& device);

// The arguments joined by single blanks, for showing to the user:
// "/bin/setserial /dev/ttyUSB0 spd_cust divisor 625". Only for display; it
// is never handed to a shell.
std::string CommandLineText(const std::vector<std::string>& args);

// Runs setserial from FindSetSerialPath("setserial") on `device` with
// "spd_cust divisor N" and waits for it. Returns its exit status (0 is
// success), or -1 when setserial was not found (then nothing is started) or
// could not be started. With `output` setserial's messages are collected.
int RunSetSerial(const std::string& device, std::int32_t divisor, std::string* output = nullptr);

// The same with "spd_normal divisor 0".
int ResetSerial(const std::string& device, std::string* output = nullptr);

// Runs `args` when args[0] is non-empty; -1 and nothing started otherwise.
int RunSetSerialArguments(const std::vector<std::string>& args, std::string* output = nullptr);

}  // namespace qvl
