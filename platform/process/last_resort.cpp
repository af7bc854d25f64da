/*
 * Sorts the current exception by type into a short text and ends the process with it.
 */
#include "platform/process/last_resort.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

namespace qvl::process {

std::string CurrentExceptionText() {
  try {
    // Rethrowing recovers the type; with no exception being handled, this would terminate the
    // program.
    throw;
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& e) {
    return std::string("internal error: ") + e.what();
  } catch (...) {
    return "internal error";
  }
}

void ExitOnUncaughtException(const char* program) {
  std::fprintf(stderr, "%s: %s\n", program, CurrentExceptionText().c_str());
  // _Exit runs no destructors or exit handlers, so open streams are flushed first.
  std::fflush(nullptr);
  std::_Exit(1);
}

}  // namespace qvl::process
