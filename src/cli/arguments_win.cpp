#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cwchar>

#include "cli/arguments.h"
#include "text/encoding.h"
#include "text/system_binding_win.h"

namespace lumivo::cli {

namespace {

SystemFunction<decltype(::GetCommandLineW)> BoundGetCommandLineW("kernel32.dll", "GetCommandLineW");
SystemFunction<decltype(::CommandLineToArgvW)> BoundCommandLineToArgvW("shell32.dll",
                                                                      "CommandLineToArgvW");
SystemFunction<decltype(::LocalFree)> BoundLocalFree("kernel32.dll", "LocalFree");

std::string ToUtf8(const wchar_t* argument) {
  // The converter takes little-endian UTF-16 units ending in a zero unit.
  const size_t units = std::wcslen(argument) + 1;
  const Bytes wide(std::string_view(reinterpret_cast<const char*>(argument),
                                    units * sizeof(wchar_t)));
  return Utf16ToText(wide, CP_UTF8).Str();
}

}  // namespace

// The ANSI argv loses every character outside the ANSI code page; the system's UTF-16
// command line keeps them all.
std::vector<std::string> CommandLineArguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = BoundCommandLineToArgvW(BoundGetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(ToUtf8(wide[i]));
  BoundLocalFree(wide);
  return arguments;
}

void UseBinaryStandardOutput() { _setmode(_fileno(stdout), _O_BINARY); }

}  // namespace lumivo::cli
