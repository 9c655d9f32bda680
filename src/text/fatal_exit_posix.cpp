#include <unistd.h>

#include <cstdlib>

#include "text/encoding.h"
#include "text/fatal_exit.h"

namespace lumivo {

void ShowReportAndExit(const Text& report) {
  const std::string utf8 = GbkToUtf8(report);
  ssize_t ignored = write(STDERR_FILENO, utf8.data(), utf8.size());
  (void)ignored;
  _exit(255);  // no exit routines, as on Windows
}

}  // namespace lumivo
