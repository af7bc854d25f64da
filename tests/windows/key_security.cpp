// Sets who may write a key below HKEY_LOCAL_MACHINE, as an administrator
// locking a key would: "deny-write" leaves everyone reading it (and
// changing its security back), "allow-write" gives everyone full access.
// Usage: key_security deny-write|allow-write SUBKEY
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const bool deny = argc == 3 && std::strcmp(argv[1], "deny-write") == 0;
  if (argc != 3 || (!deny && std::strcmp(argv[1], "allow-write") != 0)) {
    std::fprintf(stderr, "usage: %s deny-write|allow-write SUBKEY\n", argv[0]);
    return 2;
  }
  // KR: read; WD (as a right): change the key's security; WD (as a
  // trustee): everyone; KA: full access.
  const char* sddl = deny ? "D:P(A;;KRWD;;;WD)" : "D:P(A;;KA;;;WD)";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor,
                                                            nullptr)) {
    std::fprintf(stderr, "key_security: bad descriptor (error %lu)\n", GetLastError());
    return 1;
  }
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, argv[2], 0, READ_CONTROL | WRITE_DAC, &key);
  if (rc == ERROR_SUCCESS) {
    rc = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor);
    RegCloseKey(key);
  }
  LocalFree(descriptor);
  if (rc != ERROR_SUCCESS) {
    std::fprintf(stderr, "key_security: %s on %s failed (error %ld)\n", argv[1], argv[2], rc);
    return 1;
  }
  return 0;
}
