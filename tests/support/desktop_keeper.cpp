// Keeps a prefix's desktop in use while the tests run. Wine closes a desktop
// a moment after the last program on it ended; a program that starts while
// the old desktop closes loses its windows (an X error ends it) or waits for
// good. Runs until the prefix's server ends it.
#include <windows.h>

int wmain() {
  // Connects this thread to the desktop, which starts it when it is not there.
  GetDesktopWindow();
  Sleep(INFINITE);
  return 0;
}
