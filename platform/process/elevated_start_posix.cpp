// No elevation prompt outside Windows: the user starts the program with the
// rights the registry file needs.
#include "platform/process/elevated_start.h"

namespace qvl::process {

bool CanStartElevated() { return false; }

ElevatedStart StartElevated(const std::string&, std::string*) { return ElevatedStart::Unsupported; }

}  // namespace qvl::process
