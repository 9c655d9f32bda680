#include <windows.h>

#include <process.h>

#include <thread>

#include "analysis_process.h"
#include "text/encoding.h"

namespace lumivo::test_servers {

namespace {

// Closes a handle when it goes out of scope.
struct ScopedHandle {
  HANDLE handle = nullptr;
  ~ScopedHandle() { Close(); }
  void Close() {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = nullptr;
  }
};

std::wstring Wide(const std::string& utf8) {
  const Bytes units = TextToUtf16(Text(std::string_view(utf8)));
  std::wstring wide(units.Str().size() / 2, L'\0');
  for (size_t i = 0; i < wide.size(); ++i) {
    wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(units.Str()[2 * i]) |
                                   static_cast<unsigned char>(units.Str()[2 * i + 1]) << 8);
  }
  if (!wide.empty() && wide.back() == L'\0') wide.pop_back();
  return wide;
}

// One argument quoted so that CommandLineToArgvW and the C runtime give it back unchanged:
// backslashes double only where a quote follows them.
std::wstring Quoted(const std::wstring& argument) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

void Drain(HANDLE pipe, std::string* sink) {
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) sink->append(buffer, n);
}

}  // namespace

std::string ShellCommand(const std::string& program, const std::string& arguments) {
  std::string path = "Z:" + program;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  // cmd.exe strips the outer quotes of a command that begins with one.
  return "\"\"" + path + "\" " + arguments + "\"";
}

std::FILE* OpenPipe(const std::string& command, bool toChild) {
  return _popen(command.c_str(), toChild ? "wb" : "rb");
}

int ClosePipe(std::FILE* pipe) { return _pclose(pipe); }

int CurrentProcessId() { return _getpid(); }

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& standardInput) {
  ProcessResult result;
  wchar_t directory[MAX_PATH + 1];
  wchar_t inputPath[MAX_PATH + 1];
  if (GetTempPathW(MAX_PATH + 1, directory) == 0 ||
      GetTempFileNameW(directory, L"lum", 0, inputPath) == 0) {
    return result;
  }
  {
    ScopedHandle file;
    file.handle = CreateFileW(inputPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    if (file.handle == INVALID_HANDLE_VALUE ||
        !WriteFile(file.handle, standardInput.data(), static_cast<DWORD>(standardInput.size()), &written,
                   nullptr) ||
        written != standardInput.size()) {
      DeleteFileW(inputPath);
      return result;
    }
  }
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  ScopedHandle outRead, outWrite, errRead, errWrite, input;
  if (!CreatePipe(&outRead.handle, &outWrite.handle, &inherit, 0) ||
      !CreatePipe(&errRead.handle, &errWrite.handle, &inherit, 0)) {
    return result;
  }
  // Only the child's ends are inherited, or the reads below would never see the end.
  SetHandleInformation(outRead.handle, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead.handle, HANDLE_FLAG_INHERIT, 0);
  // Deleted once every handle to it is closed: the child's when it ends.
  input.handle = CreateFileW(inputPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                             &inherit, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);

  std::string path = "Z:" + program;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  std::wstring commandLine = Quoted(Wide(path));
  for (const std::string& a : arguments) commandLine += L" " + Quoted(Wide(a));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.handle;
  startup.hStdOutput = outWrite.handle;
  startup.hStdError = errWrite.handle;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return result;
  }
  ScopedHandle processHandle{process.hProcess};
  ScopedHandle threadHandle{process.hThread};
  outWrite.Close();
  errWrite.Close();
  // Both streams are drained together so that neither pipe fills while the other waits.
  std::thread errReader(Drain, errRead.handle, &result.err);
  Drain(outRead.handle, &result.out);
  errReader.join();
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  if (GetExitCodeProcess(process.hProcess, &code)) result.status = static_cast<int>(code);
  return result;
}

}  // namespace lumivo::test_servers
