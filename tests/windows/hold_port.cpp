// Holds a COM port open the way a terminal program does (no sharing) until
// its standard input ends. Prints "holding PORT" once the port is open.
// Usage: hold_port COM5
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PORT\n", argv[0]);
    return 2;
  }
  const std::string path = std::string("\\\\.\\") + argv[1];
  HANDLE port = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            0, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "hold_port: cannot open %s (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  std::printf("holding %s\n", argv[1]);
  std::fflush(stdout);
  char buffer[64];
  DWORD got = 0;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0) {
  }
  CloseHandle(port);
  return 0;
}
