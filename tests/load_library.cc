// Loads the DLLs named on its command line and exits, so that a test sees what loading them does.

#include <windows.h>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (LoadLibraryA(argv[i]) == nullptr) return 1;
  }
  return 0;
}
