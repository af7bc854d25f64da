// Start-up of the registry backend the program works on.
#pragma once

#include <string>

// False, with a text for the user, when the registry cannot be used (for
// instance a QVL_REGISTRY file that does not exist).
bool InitRegistryBackend(std::string* error);
