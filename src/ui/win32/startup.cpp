#include "ui/win32/startup.h"

#include <windows.h>
#include <ole2.h>

#include <cstdlib>
#include <string>

#include "analysis/session.h"
#include "resource_ids.h"
#include "text/fatal.h"
#include "text/gbk_literal.h"
#include "text/system_binding_win.h"
#include "ui/win32/described_window.h"
#include "ui/win32/wide_text.h"
#include "ui/win32/program_windows.h"
#include "ui/win32/queue_window.h"
#include "ui/window_description.h"

namespace lumivo {

using namespace literals;

namespace {

// The skin library's entry points; both use the standard calling convention of the
// Windows API, exported without decoration.
using SkinAttachEx = int __stdcall(const char* skinFile, const char* password);
using SkinAdjustAero = int __stdcall(int alpha, int shade, int fog, int highlight, int blur,
                                     int reserved1, int reserved2, int reserved3, int reserved4);

SystemFunction<SkinAttachEx> BoundSkinAttachEx("jedata.dll", "SkinH_AttachEx");
SystemFunction<SkinAdjustAero> BoundSkinAdjustAero("jedata.dll", "SkinH_AdjustAero");

constexpr const char* kSkinLibraryPath = "C:\\Windows\\jedata.dll";
constexpr const char* kSkinFilePath = "C:\\Windows\\win8.she";

// Owner of a file handle.
class FileHandle {
 public:
  explicit FileHandle(HANDLE h) : h_(h) {}
  ~FileHandle() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE Get() const { return h_; }
  bool Valid() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

}  // namespace

bool WriteBytesToFile(const Text& path, std::initializer_list<Bytes> data) {
  if (TextLength(path) == 0) return false;
  FileHandle file(CreateFileW(ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return false;
  for (const Bytes& bytes : data) {
    const char* p = bytes.Pointer();
    DWORD left = static_cast<DWORD>(bytes.Length());
    while (left > 0) {
      DWORD written = 0;
      if (!WriteFile(file.Get(), p, left, &written, nullptr) || written == 0) return false;
      p += written;
      left -= written;
    }
  }
  return true;
}

Bytes ProgramResource(const char* name) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceA(module, name, reinterpret_cast<LPCSTR>(RT_RCDATA));
  if (found == nullptr) return Bytes();
  HGLOBAL loaded = LoadResource(module, found);
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (data == nullptr) return Bytes();
  return Bytes(std::string_view(static_cast<const char*>(data), SizeofResource(module, found)));
}

void SkinDeployment() {
  WriteBytesToFile(kSkinLibraryPath, {ProgramResource(LUMIVO_SKIN_LIBRARY_IMAGE)});
  WriteBytesToFile(kSkinFilePath, {ProgramResource(LUMIVO_SKIN_FILE_IMAGE)});
  // The first call binds the library: a missing one ends the program here.
  BoundSkinAttachEx(kSkinFilePath, "");
}

void AdjustSkin() { BoundSkinAdjustAero(210, 0, 0, 3, 0, 0, 0, 0, 0); }

void ReleaseSession() {
  static bool released = false;
  if (released) return;
  released = true;
  AnalysisSession& session = ProgramSession();
  for (const SessionField& field : kSessionFields) session.*field.member = Text();
}

namespace {

void MakeProgramDirectoryCurrent() {
  const std::wstring directory = ProgramDirectory();
  if (!directory.empty()) SetCurrentDirectoryW(directory.c_str());
}

}  // namespace

int StartProgram(const PageFetcher& fetch, std::optional<ConnectTo> route) {
  // The record is built first, so that its destructor, registered now, runs after the
  // exit routine that releases it.
  ProgramSession();
  std::atexit(ReleaseSession);
  SkinDeployment();
  MainWindowOptions options;
  options.created = AdjustSkin;
  options.fetch = fetch;
  options.route = route;
  // The list outlives the main window: closing it leaves a running list running.
  QueueWindowOptions queueOptions;
  queueOptions.connectTo = std::move(route);
  QueueWindow queue(std::move(queueOptions));
  MainWindow window(std::move(options));
  if (!LoadWindow(&window, false)) FatalRuntimeError(0, "载入启动窗口失败"_gbk);
  AttachBatchDownload(window.Handle(), window.Control(control_names::kAddress),
                      [&queue] { return &queue; });
  // Songs a closed list left unfinished are shown, paused for 继续; the main window
  // keeps the keyboard.
  if (queue.Unfinished() > 0) queue.Show(false);
  RunMessageLoop();
  return 0;
}

int RunProgram(const PageFetcher& fetch, std::optional<ConnectTo> route) {
  // The Save As dialog and the Music folder lookup want a single-threaded apartment,
  // and the main window's drop target OLE.
  const HRESULT ole = OleInitialize(nullptr);
  MakeProgramDirectoryCurrent();
  const int result = StartProgram(fetch, route);
  if (SUCCEEDED(ole)) OleUninitialize();
  return result;
}

}  // namespace lumivo
