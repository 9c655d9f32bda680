/*
 * Binds functions by name from DLLs, trying a copy beside the executable before the system's own
 * search. A named library must export the function, or the fatal report names both library and
 * function. Without a library name, six system libraries are tried in turn, and when none has the
 * function the report names only the function.
 */
#include "text/system_binding_win.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "text/fatal.h"

namespace lumivo {
namespace {

HMODULE LoadNamedLibrary(const char* library) {
  // Library names are ASCII; the directory may hold any character.
  const std::wstring name(library, library + std::strlen(library));
  const std::wstring local = ProgramDirectory() + name;
  if (HMODULE m = LoadLibraryW(local.c_str())) return m;
  return LoadLibraryA(library);
}

}  // namespace

std::wstring ProgramDirectory() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::wstring();
    // A count equal to the buffer size means the path was cut short, so the buffer doubles and the
    // call repeats.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  // The trailing separator is kept so that a file name can be appended directly.
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

void* BindSystemFunction(const char* library, const char* function) {
  if (library != nullptr) {
    if (HMODULE m = LoadNamedLibrary(library)) {
      if (FARPROC f = GetProcAddress(m, function)) return reinterpret_cast<void*>(f);
    }
    FatalMissingFunction(library, function);
  }
  static const char* const kSearched[] = {"Kernel32.dll", "Gdi32.dll",   "User32.dll",
                                          "Advapi32.dll", "Mpr.dll",     "Shell32.dll"};
  for (const char* candidate : kSearched) {
    if (HMODULE m = LoadNamedLibrary(candidate)) {
      if (FARPROC f = GetProcAddress(m, function)) return reinterpret_cast<void*>(f);
    }
  }
  FatalMissingFunction(nullptr, function);
}

}  // namespace lumivo
