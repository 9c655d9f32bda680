// lumivo.exe: the system's set-up (OLE on this thread, the program's directory made
// current), then the program.
#include <windows.h>
#include <ole2.h>

#include <string>

#include "ui/win32/startup.h"

namespace {

void MakeProgramDirectoryCurrent() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return;
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return;
  path.resize(slash + 1);
  SetCurrentDirectoryW(path.c_str());
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  OleInitialize(nullptr);
  MakeProgramDirectoryCurrent();
  const int result = lumivo::StartProgram();
  OleUninitialize();
  return result;
}
