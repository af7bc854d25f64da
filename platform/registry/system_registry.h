// Start-up of the registry the program works on. Programs open it through
// demo/program_registry.h, which calls InitSystemRegistry once before
// anything reads the registry and reports the error text when it fails. On
// Windows there is nothing to prepare. Elsewhere it finds the registry file
// (see registry_location.h), has `makeDefault` create the per-user
// default on a first start, and loads the file.
#pragma once

#include <functional>
#include <string>

#include "platform/reg/registry.h"

namespace qvl::registry {

// Writes a new registry file at the path; false with `error` when it cannot.
using DefaultRegistryMaker = std::function<bool(const std::string& path, std::string* error)>;

bool InitSystemRegistry(std::string* error, const DefaultRegistryMaker& makeDefault = {});

// The system's registry, provided by the backend the build picked (the
// Win32 registry, or the .reg file registry or a hive). ActiveRegistry()
// gives it unless a test has put another in its place.
reg::Registry& SystemRegistry();

// The file the system registry is kept in; empty on Windows, whose
// registry is no file.
std::string SystemRegistryFile();

// What the program works on, for the window's title and qvlctl's notes.
struct SystemRegistryInfo {
  std::string file;     // empty: Windows' own registry
  bool hive = false;    // a Windows installation's SYSTEM hive, offline
  std::string warning;  // why it must not be written (a hive not closed cleanly)
};
SystemRegistryInfo DescribeSystemRegistry();

// A note after a write worth telling the user once (the copy of a hive kept
// before its first change); empty when there is none.
std::string TakeSystemRegistryNotice();

}  // namespace qvl::registry
