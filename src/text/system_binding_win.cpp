#include "text/system_binding_win.h"

#include <windows.h>

#include <string>

#include "text/fatal.h"

namespace lumivo {
namespace {

std::string ProgramDirectory() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::string();
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

HMODULE LoadNamedLibrary(const char* library) {
  const std::string local = ProgramDirectory() + library;
  if (HMODULE m = LoadLibraryA(local.c_str())) return m;
  return LoadLibraryA(library);
}

}  // namespace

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
