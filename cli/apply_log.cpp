/*
 * Runs a command with its output caught in memory, then appends that output as one block to a log
 * file. The block is built after the run, because its heading carries the exit status. Rotation
 * happens just before the append, and a failed append sends the caught text to standard error
 * instead.
 */
#include "cli/apply_log.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/command_line.h"
#include "cli/terminal_text.h"

namespace qvl::cli {

namespace {

namespace fs = std::filesystem;

// Points a stream at another buffer for as long as it lives.
class Redirect {
 public:
  Redirect(std::ostream& stream, std::streambuf* to) : m_stream(stream), m_old(stream.rdbuf(to)) {}
  // Runs on an exception too; otherwise the stream would keep pointing at a buffer that is gone.
  ~Redirect() { m_stream.rdbuf(m_old); }
  Redirect(const Redirect&) = delete;
  Redirect& operator=(const Redirect&) = delete;

 private:
  std::ostream& m_stream;
  std::streambuf* m_old;
};

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", std::gmtime(&now));
  return text;
}

// A log past its limit becomes FILE.old, so that two at most are kept.
void KeepSmall(const fs::path& log) {
  std::error_code ignored;
  // A missing log makes file_size fail and return the largest value, so the error code is what
  // stops the rotation then. A log of exactly 1048576 bytes is rotated, one byte less is not.
  if (fs::file_size(log, ignored) < kApplyLogLimit || ignored) return;
  fs::path old = log;
  old += ".old";
  fs::remove(old, ignored);
  fs::rename(log, old, ignored);
}

bool Append(const fs::path& log, const std::string& block, std::string* error) {
  std::error_code made;
  if (log.has_parent_path()) fs::create_directories(log.parent_path(), made);
  KeepSmall(log);
  std::ofstream out(log, std::ios::binary | std::ios::app);
  if (out) out << block;
  // Flushing here brings out a write error, such as a full disk, while it can still be reported.
  if (out && out.flush()) return true;
  *error = std::strerror(errno);
  return false;
}

}  // namespace

int RunWithLog(const std::string& path, const std::string& title, const std::function<int()>& run) {
  std::ostringstream caught;
  int status;
  {
    Redirect out(std::cout, caught.rdbuf()), err(std::cerr, caught.rdbuf());
    status = run();
  }
  std::string text = caught.str();
  if (!text.empty() && text.back() != '\n') text += '\n';
  const std::string block =
      "=== " + UtcNow() + " " + title + ": exit " + std::to_string(status) + "\n" + text;
  std::string error;
  if (Append(fs::path(path), block, &error)) return status;
  std::cerr << text;
  std::cerr << kProgramName << ": cannot write the log " << TerminalText(ShowText(path)) << ": "
            << error << std::endl;
  return status == kExitOk ? kExitFailed : status;
}

}  // namespace qvl::cli
