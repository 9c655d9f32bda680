/*
 * Writes the report to standard error as UTF-8 and ends the process with _exit, skipping exit
 * routines.
 */
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "text/encoding.h"
#include "text/fatal_exit.h"

namespace lumivo {

namespace {

void WriteToStandardError(const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(STDERR_FILENO, bytes, size);
    // A failing or zero-length write drops the rest of the report, and the process ends anyway.
    if (written <= 0) return;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

}  // namespace

void ShowReportAndExit(const Text& report) {
  const std::string utf8 = GbkToUtf8(report);
  WriteToStandardError(utf8.data(), utf8.size());
  ExitWithoutReport();
}

// A terminal gets only the UTF-8 buffer; the GBK one is ignored.
void ShowFixedReportAndExit(const char* /*gbk*/, const char* utf8) {
  WriteToStandardError(utf8, std::strlen(utf8));
  ExitWithoutReport();
}

void ExitWithoutReport() {
  _exit(255);  // no exit routines, as on Windows
}

}  // namespace lumivo
