/*
 * Builds the XML definition of a Windows scheduled task that runs the apply command with a log,
 * and checks beforehand that the paths fit on its command line. ApplyTaskXml checks nothing
 * itself, so CheckApplyTask has to pass first. Paths go through two layers: quotation marks for
 * the command line, then XML escaping.
 */
#include "cli/apply_task.h"

namespace qvl::cli {

namespace {

// A quotation mark would end the quoted argument early. A trailing backslash would do the
// opposite: in "C:\logs\" the last \" is read as a literal quote, and the argument runs on. Bytes
// are taken as unsigned so that those of non-ASCII letters, 0x80 and up, are not mistaken for
// control characters.
bool CheckPath(const std::string& path, const std::string& what, std::string* error) {
  std::string why;
  if (path.empty())
    why = "is empty";
  else if (path.find('"') != std::string::npos)
    why = "holds a quotation mark";
  else if (path.back() == '\\')
    why = "ends in a backslash";
  else
    for (unsigned char c : path)
      if (c < 0x20 || c == 0x7F) why = "holds a control character";
  if (why.empty()) return true;
  *error = "the " + what + " path " + why + ": a scheduled task's command line cannot carry it";
  return false;
}

// Each input character is replaced once, so the ampersands it writes are not escaped again: a&b
// becomes a&amp;b.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  return out;
}

// Kernel-PnP's "device configured" event, which Windows logs for every
// device it sets up, a converter plugged in among them.
constexpr char kDeviceConfigured[] =
    "<QueryList><Query Id=\"0\" Path=\"Microsoft-Windows-Kernel-PnP/Configuration\">"
    "<Select Path=\"Microsoft-Windows-Kernel-PnP/Configuration\">*[System[(EventID=400)]]"
    "</Select></Query></QueryList>";

}  // namespace

bool CheckApplyTask(const ApplyTask& task, std::string* error) {
  // Stops at the first path that fails, which is the one the error names.
  return CheckPath(task.program, "program", error) &&
         CheckPath(task.desiredState, "desired-state file", error) &&
         CheckPath(task.log, "log file", error);
}

std::string ApplyTaskXml(const ApplyTask& task) {
  // The quotes are plain here and become &quot; when the whole string is escaped below, so a path
  // with spaces stays one argument.
  const std::string arguments = "apply \"" + task.desiredState + "\" --log \"" + task.log + "\"";
  // The declaration says UTF-16 but the string holds narrow characters, so whoever writes it out
  // has to convert it. The task runs as the local system account (S-1-5-18), 30 seconds after
  // start-up or 10 seconds after a device event. A trigger that comes during a run starts no
  // second one (IgnoreNew), and a run may last five minutes (PT5M).
  return "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
         "<Task version=\"1.2\" "
         "xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
         "  <RegistrationInfo>\r\n"
         "    <Author>Quenvil for FTDI Chips</Author>\r\n"
         "    <Description>Brings the baud-rate alias tables of the FTDI converters to the state " +
         Escaped(task.desiredState) +
         " declares, at start-up and whenever a device is plugged in. Each run's report: " +
         Escaped(task.log) +
         ".</Description>\r\n"
         "  </RegistrationInfo>\r\n"
         "  <Triggers>\r\n"
         "    <BootTrigger>\r\n"
         "      <Enabled>true</Enabled>\r\n"
         "      <Delay>PT30S</Delay>\r\n"
         "    </BootTrigger>\r\n"
         "    <EventTrigger>\r\n"
         "      <Enabled>true</Enabled>\r\n"
         "      <Delay>PT10S</Delay>\r\n"
         "      <Subscription>" +
         Escaped(kDeviceConfigured) +
         "</Subscription>\r\n"
         "    </EventTrigger>\r\n"
         "  </Triggers>\r\n"
         "  <Principals>\r\n"
         "    <Principal id=\"System\">\r\n"
         "      <UserId>S-1-5-18</UserId>\r\n"
         "      <RunLevel>HighestAvailable</RunLevel>\r\n"
         "    </Principal>\r\n"
         "  </Principals>\r\n"
         "  <Settings>\r\n"
         "    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\r\n"
         "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\r\n"
         "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\r\n"
         "    <StartWhenAvailable>true</StartWhenAvailable>\r\n"
         "    <ExecutionTimeLimit>PT5M</ExecutionTimeLimit>\r\n"
         "    <Enabled>true</Enabled>\r\n"
         "  </Settings>\r\n"
         "  <Actions Context=\"System\">\r\n"
         "    <Exec>\r\n"
         "      <Command>" +
         Escaped(task.program) +
         "</Command>\r\n"
         "      <Arguments>" +
         Escaped(arguments) +
         "</Arguments>\r\n"
         "    </Exec>\r\n"
         "  </Actions>\r\n"
         "</Task>\r\n";
}

}  // namespace qvl::cli
