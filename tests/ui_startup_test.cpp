// The real lumivo.exe started as a user starts it: the skin files written to C:\Windows,
// the library bound and attached, the main window shown, a clean exit on close; and the
// fatal report when no skin library can be found. Each run uses a copy of the program
// in a directory of its own, so that only the cases that want one have a jedata.dll
// beside it.
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "text/encoding.h"
#include "text/fatal.h"
#include "text/gbk_literal.h"
#include "ui/win32/wide_text.h"
#include "ui_gui_support.h"

namespace lumivo {
namespace {

using namespace literals;
using gui_test::FindProcessWindow;
using gui_test::HostPath;
using gui_test::WaitForWindow;
using gui_test::WindowTextOf;

const wchar_t kLibraryPath[] = L"C:\\Windows\\jedata.dll";
const wchar_t kSkinFilePath[] = L"C:\\Windows\\win8.she";

std::string ReadWholeFile(const std::wstring& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char buffer[8192];
  DWORD n = 0;
  while (ReadFile(f, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  CloseHandle(f);
  return bytes;
}

bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  const BOOL ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  CloseHandle(f);
  return ok && n == bytes.size();
}

// An RCDATA resource of the program file, read without running it.
std::string EmbeddedResource(const std::wstring& exe, const wchar_t* name) {
  HMODULE m = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (m == nullptr) return "<no program>";
  std::string bytes = "<no resource>";
  if (HRSRC r = FindResourceW(m, name, reinterpret_cast<LPCWSTR>(RT_RCDATA))) {
    if (HGLOBAL g = LoadResource(m, r)) {
      bytes.assign(static_cast<const char*>(LockResource(g)), SizeofResource(m, r));
    }
  }
  FreeLibrary(m);
  return bytes;
}

// The full paths of the modules loaded in `process`, lower-cased.
std::vector<std::wstring> LoadedModules(HANDLE process) {
  HMODULE modules[512];
  DWORD needed = 0;
  std::vector<std::wstring> paths;
  if (!EnumProcessModules(process, modules, sizeof modules, &needed)) return paths;
  for (DWORD i = 0; i < needed / sizeof(HMODULE) && i < 512; ++i) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameExW(process, modules[i], path, MAX_PATH);
    CharLowerW(path);
    paths.push_back(path);
  }
  return paths;
}

bool HasModule(const std::vector<std::wstring>& modules, const std::wstring& lowerPath) {
  for (const auto& m : modules) {
    if (m == lowerPath) return true;
  }
  return false;
}

class StartupTest : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    static int serial = 0;
    dir_ = std::wstring(temp) + L"lumivo-start-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(++serial);
    CreateDirectoryW(dir_.c_str(), nullptr);
    exe_ = dir_ + L"\\lumivo.exe";
    ASSERT_TRUE(CopyFileW(HostPath(LUMIVO_EXE).c_str(), exe_.c_str(), FALSE));
  }

  void TearDown() override {
    if (process_.hProcess != nullptr) {
      if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) {
        TerminateProcess(process_.hProcess, 1);
      }
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
    if (lock_ != INVALID_HANDLE_VALUE) {
      CloseHandle(lock_);
      DeleteFileW(kLibraryPath);  // no stand-in left for the next start
    }
    DeleteFileW(exe_.c_str());
    DeleteFileW((dir_ + L"\\jedata.dll").c_str());
    RemoveDirectoryW(dir_.c_str());
  }

  void Start() {
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    std::wstring command = L"\"" + exe_ + L"\"";
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               L"C:\\", &si, &process_));
  }

  HWND WaitForMainWindow() {
    const DWORD pid = process_.dwProcessId;
    const std::wstring caption = ToWide("Lumivo原创音乐基地下载信息分析 - Korvex"_gbk);
    return WaitForWindow([&] {
      HWND w = FindProcessWindow(pid, L"LumivoWindow", caption.c_str());
      return w != nullptr && IsWindowVisible(w) ? w : nullptr;
    });
  }

  DWORD WaitForExit() {
    if (WaitForSingleObject(process_.hProcess, 30000) != WAIT_OBJECT_0) return 0xDEAD;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }

  // Holds C:\Windows\jedata.dll open so that the program cannot rewrite it; `shareRead`
  // still lets the loader map it.
  void LockLibrary(const std::string& content, bool shareRead) {
    ASSERT_TRUE(WriteWholeFile(kLibraryPath, content));
    lock_ = CreateFileW(kLibraryPath, GENERIC_READ, shareRead ? FILE_SHARE_READ : 0, nullptr,
                        OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock_, INVALID_HANDLE_VALUE);
  }

  std::wstring dir_;
  std::wstring exe_;
  PROCESS_INFORMATION process_ = {};
  HANDLE lock_ = INVALID_HANDLE_VALUE;
};

TEST_F(StartupTest, WritesBothSkinFilesAttachesTheSkinShowsTheWindowAndExitsOnClose) {
  const std::string library = EmbeddedResource(exe_, L"SkinLibraryImage");
  const std::string skinFile = EmbeddedResource(exe_, L"SkinFileImage");
  ASSERT_EQ(library.substr(0, 2), "MZ");
  ASSERT_EQ(skinFile.substr(0, 4), ".SHE");
  // Copies from an earlier run: each start writes both anew.
  ASSERT_TRUE(WriteWholeFile(kLibraryPath, "old"));
  ASSERT_TRUE(WriteWholeFile(kSkinFilePath, "old"));

  Start();
  HWND main = WaitForMainWindow();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(ReadWholeFile(kLibraryPath).size(), library.size());
  EXPECT_TRUE(ReadWholeFile(kLibraryPath) == library);
  EXPECT_EQ(ReadWholeFile(kSkinFilePath).size(), skinFile.size());
  EXPECT_TRUE(ReadWholeFile(kSkinFilePath) == skinFile);
  // The library is bound only by the first call into it: loaded means attached.
  EXPECT_TRUE(HasModule(LoadedModules(process_.hProcess), L"c:\\windows\\jedata.dll"));
  // No library beside the program, so the one written to C:\Windows is the one in use.

  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForExit(), 0u);
  // The files stay after the exit.
  EXPECT_EQ(ReadWholeFile(kLibraryPath).size(), library.size());
  EXPECT_EQ(ReadWholeFile(kSkinFilePath).size(), skinFile.size());
}

TEST_F(StartupTest, NoLibraryOnTheLookupPathIsFatalBeforeAnyWindow) {
  // A file in the way that the program can neither replace nor load.
  LockLibrary("not a library", false);
  Start();
  const DWORD pid = process_.dwProcessId;
  // Read once shown: the box fills in its text before it becomes visible.
  HWND report = WaitForWindow([pid] {
    HWND w = FindProcessWindow(pid, L"#32770", nullptr);
    return w != nullptr && IsWindowVisible(w) ? w : nullptr;
  });
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(FindProcessWindow(pid, L"LumivoWindow", nullptr), nullptr);
  const std::wstring text = gui_test::StaticTexts(report);
  const Text message = "无法找到指定DLL库文件“jedata.dll”中的输出命令“SkinH_AttachEx”"_gbk;
  EXPECT_EQ(text, ToWide(ComposeFatalReport(0, message))) << GbkToUtf8(FromWide(text));
  EXPECT_EQ(WindowTextOf(report).Str(), std::string("错误"_gbk));
  PostMessageW(report, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(WaitForExit(), static_cast<DWORD>(-1));
  EXPECT_EQ(FindProcessWindow(pid, L"LumivoWindow", nullptr), nullptr);
}

TEST_F(StartupTest, UnwritableWindowsDirectoryUsesTheLibraryAlreadyThere) {
  std::string built = EmbeddedResource(exe_, L"SkinLibraryImage");
  LockLibrary(built, true);
  Start();
  HWND main = WaitForMainWindow();
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(HasModule(LoadedModules(process_.hProcess), L"c:\\windows\\jedata.dll"));
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForExit(), 0u);
}

TEST_F(StartupTest, LibraryBesideTheProgramIsPreferred) {
  LockLibrary("not a library", false);
  const std::string built = EmbeddedResource(exe_, L"SkinLibraryImage");
  ASSERT_TRUE(WriteWholeFile(dir_ + L"\\jedata.dll", built));
  Start();
  HWND main = WaitForMainWindow();
  ASSERT_NE(main, nullptr);
  std::wstring beside = dir_ + L"\\jedata.dll";
  CharLowerW(beside.data());
  const auto modules = LoadedModules(process_.hProcess);
  EXPECT_TRUE(HasModule(modules, beside));
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForExit(), 0u);
}

}  // namespace
}  // namespace lumivo

int main(int argc, char** argv) {
  if (GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0) {
    std::printf("no display: start-up tests skipped\n");
    return 77;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
