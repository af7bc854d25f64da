// Start-up of the registry the program works on. Programs call
// InitSystemRegistry once before anything reads the registry and report
// the error text when it fails. On Windows there is nothing to prepare.
// Elsewhere it finds the registry file (see registry_location.h), creates the
// demo registry on a user's first start, and loads the file.
#pragma once

#include <string>

#include "platform/registry.h"

namespace qvl::reg {

bool InitSystemRegistry(std::string* error);

// The system's registry, provided by the backend the build picked
// (registry_win32.cpp or the .reg file registry). ActiveRegistry() gives it
// unless a test has put another in its place.
Registry& SystemRegistry();

// The file the system registry is kept in; empty on Windows, whose
// registry is no file.
std::string SystemRegistryFile();

}  // namespace qvl::reg
