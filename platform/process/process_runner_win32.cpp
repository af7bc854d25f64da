// The setserial route exists only where setserial does; Windows has no
// such tool, so nothing is ever started here.
#include "platform/process/process_runner.h"

namespace qvl::process {

int RunProcess(const std::vector<std::string>&, std::string* output) {
  if (output) output->clear();
  return -1;
}

bool IsExecutableFile(const std::string&) { return false; }

}  // namespace qvl::process
