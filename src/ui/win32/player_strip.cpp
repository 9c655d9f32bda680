/*
 * Plays one song per strip window: a detached loader thread streams the link into a fresh
 * temporary file and posts progress and a finish message back, and once the file is whole it is
 * opened as an MCI mpegvideo device under an alias unique to the window, then played, paused and
 * sought from the buttons, keys, track and timer. The state moves from idle to loading, then to
 * stopped, playing or paused, or to failed. Saving a song copies the temporary file on a saver
 * thread, at once or, while the song is still arriving, once the transfer ends; lyrics are written
 * straight from the source's bytes. Shut must run before a new source replaces the old one and
 * when the window is destroyed: it stops the loader, joins the saver, closes the device and
 * deletes the file.
 */
#include "ui/win32/player_strip.h"

#include <commdlg.h>
#include <mmsystem.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "download/file_name.h"
#include "http/stream_request.h"
#include "text/codepage.h"
#include "text/encoding.h"
#include "text/gbk_literal.h"
#include "ui/actions.h"
#include "ui/win32/wide_text.h"

namespace lumivo {
namespace {

using namespace literals;

// Posted by the loader: progress (no payload) and the end of the transfer.
constexpr UINT kLoadProgress = WM_APP + 20;
// Posted once by the loader, after it has stored its failure and set `done`, and only when no stop
// was asked for.
constexpr UINT kLoadFinished = WM_APP + 21;
// Posted by the saver thread once `saveOutcome_` is written.
constexpr UINT kSaveFinished = WM_APP + 22;
// The timer that reads the play position back from the device every 200 ms while playing.
constexpr UINT_PTR kPositionTimer = 1;
constexpr UINT kPositionTimerMillis = 200;
// The Left and Right arrow keys seek by five seconds.
constexpr int kSeekStepMillis = 5000;
// How long a save's outcome takes the time's place while the song plays.
constexpr ULONGLONG kMessageMillis = 4000;
// The play and save buttons are 27 px wide at the two ends; the time text takes 84 px right of the
// track, which is 6 px tall.
constexpr int kButtonWidth = 27;
constexpr int kTimeWidth = 84;
constexpr int kTrackHeight = 6;
// Nonzero, as TrackPopupMenu with TPM_RETURNCMD returns 0 when the menu is dismissed.
constexpr UINT kMenuSaveSong = 1;
constexpr UINT kMenuSaveLyrics = 2;

// The old web player's settings, from its one parameter text.
struct Colors {
  // One colour per parameter name; ReadColors fills them in this order, so the two lists must stay
  // aligned.
  COLORREF bg, leftbg, lefticon, rightbg, rightbghover, righticon, righticonhover, text, slider,
      track, border, loader;
};

// The parameter comes as 0xRRGGBB (black when absent) and is turned into a COLORREF: 0x336699
// gives red 0x33, green 0x66, blue 0x99.
COLORREF ParameterColor(const char* name) {
  const unsigned rgb = PlayerParameterColor(Text(name), 0x000000);
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

Colors ReadColors() {
  return {ParameterColor("bg"),        ParameterColor("leftbg"),     ParameterColor("lefticon"),
          ParameterColor("rightbg"),   ParameterColor("rightbghover"),
          ParameterColor("righticon"), ParameterColor("righticonhover"),
          ParameterColor("text"),      ParameterColor("slider"),     ParameterColor("track"),
          ParameterColor("border"),    ParameterColor("loader")};
}

// Only the exact value "yes" switches a setting on; any other value, or none, leaves it off.
bool ParameterOn(const char* name) { return PlayerParameter(Text(name)).View() == "yes"; }

// What the loader shares with the window, owned by both. A stop ends the transfer at
// its next step; a send that waits on a silent server cannot be cut under every
// WinInet, so a window that closes waits only briefly and then leaves the loader to
// end by itself within the request's limits.
struct Loader {
  // Set by the window thread, read by the loader through `stopRequested`.
  std::atomic<bool> stop{false};
  std::atomic<std::int64_t> arrived{0};
  // -1 until a Content-Length header gives the size; 0 or less hides the percentage and the loaded
  // bar.
  std::atomic<std::int64_t> total{-1};
  std::mutex lock;
  Text failure;  // GBK, set before kLoadFinished; empty: the file is whole
  // Manual-reset event set once the loader has stored `failure`, so the window can test for the
  // end without blocking.
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~Loader() {
    if (done != nullptr) CloseHandle(done);
  }
};
// How long Shut blocks on `done` before dropping its reference to a loader that has not ended.
constexpr DWORD kStopWaitMillis = 300;

// Why a transfer failed, in the window's language, from the one table of failures.
Text DescribeStreamFailure(const StreamOutcome& outcome) {
  // A known failure kind wins; a status of 0 with no kind means no answer came; any other outcome
  // is success, given as empty text.
  if (outcome.failure != FailureKind::kNone) return Text(FailureWindowPhrase(outcome.failure));
  if (outcome.status == 0) return Text(FailureWindowPhrase(FailureKind::kNoAnswer));
  return Text();
}

// The loader and every argument are taken by value, as the thread is detached and may outlive the
// strip.
void RunLoader(std::shared_ptr<Loader> loader, HWND strip, Text link,
               std::optional<ConnectTo> route, std::wstring path) {
  // Shared for deletion: a window that leaves the loader behind removes the file at
  // once, and the system drops it when this handle closes, at the latest at exit.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Kept local and published under the lock only at the end, so the window never reads it half
  // set.
  Text failure;
  if (file == INVALID_HANDLE_VALUE) {
    failure = "无法写入临时文件"_gbk;
  } else {
    ULONGLONG lastPost = 0;
    StreamEvents events;
    // A status of 400 or more, or a web page instead of a song, sets `failure` and returns false.
    events.onHeaders = [&](int status, const std::string& headers, const std::string&) {
      if (status >= 400) {
        // A 404, for example, gives the phrase for that status kind, a space and "404".
        failure = ConcatText({FailureWindowPhrase(FailureKindOfStatus(status)), " ",
                              Text(std::to_string(status))});
        return false;
      }
      if (IsWebPageType(ResponseHeader(headers, "content-type"))) {
        failure = "服务器返回的是网页，不是歌曲"_gbk;
        return false;
      }
      const std::string length = ResponseHeader(headers, "content-length");
      // atoll gives 0 for a value without digits, which leaves the size shown as unknown.
      if (!length.empty()) loader->total = std::atoll(length.c_str());
      return true;
    };
    events.onBody = [&](std::string_view piece) {
      DWORD written = 0;
      // A short write counts as a failure just like a refused one.
      if (!WriteFile(file, piece.data(), static_cast<DWORD>(piece.size()), &written, nullptr) ||
          written != piece.size()) {
        failure = "无法写入临时文件"_gbk;
        return false;
      }
      loader->arrived += static_cast<std::int64_t>(piece.size());
      const ULONGLONG now = GetTickCount64();
      // At most one progress post per 100 ms, so a fast transfer does not flood the window's queue
      // with repaints.
      if (now - lastPost >= 100) {
        lastPost = now;
        PostMessageW(strip, kLoadProgress, 0, 0);
      }
      return true;
    };
    // Captures the local shared_ptr by reference; the lambda is used only during the HttpStreamGet
    // call below.
    events.stopRequested = [&loader] { return loader->stop.load(); };
    const StreamOutcome outcome =
        HttpStreamGet(link, Text(), route ? &*route : nullptr, events);
    // Closed before `done` is set, so once the window sees the end, no write handle to the file
    // remains.
    CloseHandle(file);
    // A failure set by the callbacks takes precedence over the one read from the outcome.
    if (failure.View().empty()) failure = DescribeStreamFailure(outcome);
  }
  {
    std::lock_guard<std::mutex> hold(loader->lock);
    loader->failure = failure;
  }
  // `done` comes before the post, since OnLoadFinished ignores a finish message whose loader has
  // not set it.
  SetEvent(loader->done);
  // After a stop the window has dropped this loader or is gone, so nothing is posted.
  if (!loader->stop) PostMessageW(strip, kLoadFinished, 0, 0);
}

// Names a file from the process id and the tick count plus the attempt number, e.g. process 4242
// at tick 90000 gives "lumivo-4242-90000.mp3", then "-90001" on the next try; CREATE_NEW fails for
// an existing name, so up to 100 names are tried before giving up with an empty path.
std::wstring NewTemporaryPath() {
  wchar_t directory[MAX_PATH + 1] = {};
  if (GetTempPathW(MAX_PATH, directory) == 0) return std::wstring();
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    wchar_t name[64];
    std::swprintf(name, 64, L"lumivo-%lu-%llu.mp3", GetCurrentProcessId(),
                  static_cast<unsigned long long>(GetTickCount64()) + attempt);
    std::wstring path = std::wstring(directory) + name;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      // The empty file is kept; the loader reopens it with CREATE_ALWAYS.
      CloseHandle(file);
      return path;
    }
  }
  return std::wstring();
}

Text MciErrorText(MCIERROR error) {
  wchar_t text[256] = {};
  // Without a system description the plain "cannot play" text stands alone.
  if (!mciGetErrorStringW(error, text, 256)) return "无法播放"_gbk;
  return ConcatText({"无法播放："_gbk, FromWide(text)});
}

class Strip {
 public:
  // The alias is the window handle in hex, e.g. handle 0x1A2B gives "lumivo1a2b", so several
  // strips can each hold their own device.
  explicit Strip(HWND hwnd) : hwnd_(hwnd), colors_(ReadColors()) {
    wchar_t alias[32];
    std::swprintf(alias, 32, L"lumivo%llx",
                  static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(hwnd)));
    alias_ = alias;
  }
  ~Strip() { Shut(); }

  void Start(PlayerSource source);
  PlayerStripStatus Status() const;
  void SaveSong();
  void SaveLyrics();
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);

 private:
  // The answer holds at most 128 wide characters, terminator included; a longer reply is cut.
  MCIERROR Mci(const std::wstring& command, HWND notify = nullptr, std::wstring* answer = nullptr);
  int MciNumber(const wchar_t* what);
  void Shut();
  void OnLoadFinished();
  void OpenDevice();
  void PlayFrom(int millis);
  void Pause();
  void TogglePlay();
  void SeekTo(int millis);
  void Fail(const Text& message);
  void Say(const Text& message);
  void RetryLoad();
  std::wstring LineText() const;
  void CopySongTo(const std::wstring& path);
  void OnSaveFinished();
  void Paint(HDC dc);
  RECT TrackRect() const;
  bool InSaveButton(int x) const;

  HWND hwnd_;
  Colors colors_;
  std::wstring alias_;
  PlayerSource source_;
  std::shared_ptr<Loader> loader_;
  std::wstring temporaryFile_;
  PlayerState state_ = PlayerState::kIdle;
  bool deviceOpen_ = false;
  // True only after a transfer ended without failure; a save then copies at once.
  bool arrived_ = false;
  // 0 until a device is open and reports a length; the track and seeks need it above 0.
  int lengthMillis_ = 0;
  int positionMillis_ = 0;
  // Counts plays started from the very beginning, including loop restarts.
  int playsStarted_ = 0;
  Text message_;
  ULONGLONG messageUntil_ = 0;  // while playing, the message gives way to the time then
  Text loadFailure_;          // why the transfer failed; empty while it has not
  std::wstring pendingSave_;  // asked for before the song had arrived
  std::wstring failedSave_;   // a save that waited for a transfer that failed
  bool saveHot_ = false;
  bool trackingMouse_ = false;
  std::thread saver_;  // a save being copied; joined before the source goes
  Text saveOutcome_;   // written by the saver, read once it is joined
};

MCIERROR Strip::Mci(const std::wstring& command, HWND notify, std::wstring* answer) {
  wchar_t buffer[128] = {};
  const MCIERROR error = mciSendStringW(command.c_str(), buffer, 128, notify);
  if (answer != nullptr) *answer = buffer;
  return error;
}

// -1 when MCI refuses the query; a reply without digits gives 0.
int Strip::MciNumber(const wchar_t* what) {
  std::wstring answer;
  if (Mci(L"status " + alias_ + L" " + what, nullptr, &answer) != 0) return -1;
  return _wtoi(answer.c_str());
}

void Strip::Start(PlayerSource source) {
  // Everything tied to the old source goes first: loader, saver, device and file.
  Shut();
  source_ = std::move(source);
  message_ = Text();
  loadFailure_ = Text();
  pendingSave_.clear();
  failedSave_.clear();
  arrived_ = false;
  temporaryFile_ = NewTemporaryPath();
  // Fails with `loadFailure_` still empty, so the play button offers no retry in this case.
  if (temporaryFile_.empty()) {
    Fail("无法创建临时文件"_gbk);
    return;
  }
  state_ = PlayerState::kLoading;
  loader_ = std::make_shared<Loader>();
  // Detached: Shut only signals it to stop and waits briefly, and the loader holds its own
  // reference to the shared state.
  std::thread(RunLoader, loader_, hwnd_, source_.link, source_.route, temporaryFile_).detach();
  InvalidateRect(hwnd_, nullptr, FALSE);
}

// Stops the loader and the device and removes the temporary file: when the window
// closes, also while loading.
void Strip::Shut() {
  // Sets the stop flag, waits up to 300 ms, then drops this side's reference; a slow loader keeps
  // the Loader alive through its own copy.
  if (loader_ != nullptr) {
    loader_->stop = true;
    WaitForSingleObject(loader_->done, kStopWaitMillis);
    loader_.reset();
  }
  KillTimer(hwnd_, kPositionTimer);
  // A save under way finishes: the song it copies is the temporary file.
  if (saver_.joinable()) saver_.join();
  if (deviceOpen_) {
    Mci(L"close " + alias_);
    deviceOpen_ = false;
  }
  // The loader opened the file with FILE_SHARE_DELETE, so the deletion goes through even while it
  // still writes.
  if (!temporaryFile_.empty()) {
    DeleteFileW(temporaryFile_.c_str());
    temporaryFile_.clear();
  }
}

void Strip::Fail(const Text& message) {
  state_ = PlayerState::kFailed;
  message_ = message;
  KillTimer(hwnd_, kPositionTimer);
  InvalidateRect(hwnd_, nullptr, FALSE);
}

// A save's outcome: shown in the time's place, for a while when the song plays.
void Strip::Say(const Text& message) {
  message_ = message;
  // The message outlasts the time for four seconds while playing; LineText shows it without limit
  // in any other state.
  messageUntil_ = GetTickCount64() + kMessageMillis;
  InvalidateRect(hwnd_, nullptr, FALSE);
}

Text SaveAfterFailedLoadText(const Text& failure) {
  return ConcatText({"保存失败：歌曲未能下载，点播放键重试（"_gbk, failure, "）"_gbk});
}

// The play button of a strip whose transfer failed: fetch the song again, and save it
// where a save that waited for the failed transfer was going.
void Strip::RetryLoad() {
  // Copied first, since Start clears `failedSave_`.
  std::wstring save = failedSave_;
  Start(source_);
  // When Start itself fails (no temporary file), the waiting save is dropped.
  if (!save.empty() && state_ == PlayerState::kLoading) {
    pendingSave_ = std::move(save);
    message_ = "歌曲下载完成后保存"_gbk;
  }
}

void Strip::OnLoadFinished() {
  // A finish message from a loader replaced since, arriving while the new one has not set `done`,
  // is ignored.
  if (loader_ == nullptr || WaitForSingleObject(loader_->done, 0) != WAIT_OBJECT_0) return;
  Text failure;
  {
    std::lock_guard<std::mutex> hold(loader_->lock);
    failure = loader_->failure;
  }
  if (!failure.View().empty()) {
    loadFailure_ = failure;
    Fail(failure);
    // The waiting save moves to `failedSave_`, so that pressing play to retry saves to the same
    // path.
    if (!pendingSave_.empty()) {
      failedSave_.swap(pendingSave_);
      pendingSave_.clear();
      message_ = SaveAfterFailedLoadText(failure);
    }
    return;
  }
  arrived_ = true;
  // Without a Content-Length the total becomes the bytes received, so the loaded bar shows full.
  if (loader_->total < 0) loader_->total = loader_->arrived.load();
  // The copy starts before the device opens; both only read the finished file.
  if (!pendingSave_.empty()) {
    std::wstring path;
    path.swap(pendingSave_);
    CopySongTo(path);
  }
  OpenDevice();
}

void Strip::OpenDevice() {
  const MCIERROR opened =
      Mci(L"open \"" + temporaryFile_ + L"\" type mpegvideo alias " + alias_);
  if (opened != 0) {
    Fail(MciErrorText(opened));
    return;
  }
  deviceOpen_ = true;
  Mci(L"set " + alias_ + L" time format milliseconds");
  // A failed length query gives -1, clamped to 0, which is then reported as a file with no
  // playable sound.
  lengthMillis_ = std::max(0, MciNumber(L"length"));
  if (lengthMillis_ == 0) {
    Fail("无法播放：文件里没有可播放的声音"_gbk);
    return;
  }
  state_ = PlayerState::kStopped;
  positionMillis_ = 0;
  if (ParameterOn("autostart")) PlayFrom(0);
  InvalidateRect(hwnd_, nullptr, FALSE);
}

// "play … from N": Wine's mpegvideo refuses "seek … to N", a play from a point does not.
// Before each play the device goes back to its start: under Wine, once a second play
// has run to the end, every later play (from any point) stays at the end and never
// notifies, unless "seek … to start" came first.
void Strip::PlayFrom(int millis) {
  if (!deviceOpen_) return;
  // E.g. a length of 180000 allows a start of at most 179999; an empty length leaves 0.
  millis = std::clamp(millis, 0, std::max(0, lengthMillis_ - 1));
  Mci(L"seek " + alias_ + L" to start");
  const MCIERROR error =
      Mci(L"play " + alias_ + L" from " + std::to_wstring(millis) + L" notify", hwnd_);
  if (error != 0) {
    Fail(MciErrorText(error));
    return;
  }
  if (millis == 0) ++playsStarted_;
  positionMillis_ = millis;
  state_ = PlayerState::kPlaying;
  // Replaces any running position timer with the same id.
  SetTimer(hwnd_, kPositionTimer, kPositionTimerMillis, nullptr);
  InvalidateRect(hwnd_, nullptr, FALSE);
}

void Strip::Pause() {
  if (state_ != PlayerState::kPlaying) return;
  // Read before pausing; if the query fails, the last position from the timer stays.
  const int at = MciNumber(L"position");
  Mci(L"pause " + alias_);
  if (at >= 0) positionMillis_ = at;
  state_ = PlayerState::kPaused;
  KillTimer(hwnd_, kPositionTimer);
  InvalidateRect(hwnd_, nullptr, FALSE);
}

void Strip::TogglePlay() {
  switch (state_) {
    case PlayerState::kPlaying: Pause(); return;
    case PlayerState::kPaused:
    case PlayerState::kStopped:
      // After a play that ran to its end the position equals the length, so the next play starts
      // over from 0.
      PlayFrom(positionMillis_ >= lengthMillis_ ? 0 : positionMillis_);
      return;
    case PlayerState::kFailed:
      // Only a failed transfer can be retried; a device or temporary-file failure leaves
      // `loadFailure_` empty and the button does nothing.
      if (!loadFailure_.View().empty()) RetryLoad();
      return;
    default: return;
  }
}

void Strip::SeekTo(int millis) {
  if (!deviceOpen_ || state_ == PlayerState::kFailed) return;
  // Clamped to the whole length here; when playing, PlayFrom clamps once more to one millisecond
  // short of it.
  millis = std::clamp(millis, 0, lengthMillis_);
  if (state_ == PlayerState::kPlaying) {
    PlayFrom(millis);
  } else {
    positionMillis_ = millis;
    InvalidateRect(hwnd_, nullptr, FALSE);
  }
}

// The saved song gets its tags beside the chosen name and takes that name only once
// tagged; a tag that cannot be written leaves the song saved as it arrived. Runs beside
// the window: a large song takes seconds to copy. The outcome, in the strip's words.
Text SaveSongCopy(const std::wstring& source, const std::wstring& path, const SongTags& tags) {
  // The copy and the tagging happen on "<path>.part"; the chosen name appears only through the
  // final move.
  const std::wstring part = path + L".part";
  if (!CopyFileW(source.c_str(), part.c_str(), FALSE)) return "保存失败：无法写入所选文件"_gbk;
  // Each UTF-16 unit is widened unchanged, then converted to UTF-8 (code page 65001) for
  // WriteSongTags.
  const std::u16string units(part.begin(), part.end());
  const size_t dot = path.rfind(L'.');
  std::string extension;
  // A dot counts only after the last separator: "C:\Music\Song.MP3" gives ".mp3", "C:\a.b\song"
  // gives none; non-ASCII characters become '_'.
  if (dot != std::wstring::npos && path.find_first_of(L"\\/", dot) == std::wstring::npos) {
    for (wchar_t c : path.substr(dot)) extension += static_cast<char>(c < 128 ? std::tolower(c) : '_');
  }
  const TagWriteResult tagged =
      WriteSongTags(WideToMultiByte(65001, units), extension, tags, Id3Version::kV24);
  // Moved whether or not tagging worked; the `.part` file is removed only when the move fails.
  if (!MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileW(part.c_str());
    return "保存失败：无法写入所选文件"_gbk;
  }
  return tagged.written ? "歌曲已保存"_gbk : "歌曲已保存（未写入标签）"_gbk;
}

void Strip::CopySongTo(const std::wstring& path) {
  // Only one save runs at a time; a second request while copying is turned away with a message.
  if (saver_.joinable()) {
    Say("正在保存，请稍候"_gbk);
    return;
  }
  message_ = "正在保存…"_gbk;
  // Kept until the outcome replaces it, whatever the play state.
  messageUntil_ = ULLONG_MAX;
  InvalidateRect(hwnd_, nullptr, FALSE);
  // The thread gets its own copies of the source path, target, tags and window handle; only
  // `saveOutcome_` is shared, read after the join.
  saver_ = std::thread([this, source = temporaryFile_, path, tags = source_.tags, strip = hwnd_] {
    saveOutcome_ = SaveSongCopy(source, path, tags);
    PostMessageW(strip, kSaveFinished, 0, 0);
  });
}

void Strip::OnSaveFinished() {
  // Shut has already joined the thread, so the late message finds nothing to do.
  if (!saver_.joinable()) return;  // the strip was shut meanwhile
  saver_.join();
  Say(saveOutcome_);
}

std::wstring MusicFolder() {
  PWSTR folder = nullptr;
  std::wstring result;
  // `folder` is freed on both branches, including when it stayed null.
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Music, 0, nullptr, &folder))) result = folder;
  CoTaskMemFree(folder);
  return result;
}

std::wstring AskSavePath(HWND owner, const std::wstring& suggested, bool lyrics) {
  // The suggested name is cut to 32767 characters, leaving room for the terminator the dialog
  // needs.
  wchar_t path[32768] = {};
  suggested.copy(path, std::min<std::size_t>(suggested.size(), 32767));
  const std::wstring folder = MusicFolder();
  OPENFILENAMEW dialog = {};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = owner;
  dialog.lpstrFile = path;
  dialog.nMaxFile = 32768;
  dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  dialog.lpstrFilter = lyrics ? L"歌词 (*.txt)\0*.txt\0所有文件\0*.*\0"
                              : L"MP3 歌曲 (*.mp3)\0*.mp3\0所有文件\0*.*\0";
  dialog.lpstrDefExt = lyrics ? L"txt" : L"mp3";
  // Asks before replacing a file, requires an existing folder and leaves the process's current
  // directory unchanged.
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
  if (!GetSaveFileNameW(&dialog)) return std::wstring();
  return path;
}

void Strip::SaveSong() {
  if (state_ == PlayerState::kIdle) return;
  // Nothing will arrive to be saved: no question where to save it.
  if (!loadFailure_.View().empty()) {
    Say(SaveAfterFailedLoadText(loadFailure_));
    return;
  }
  // The source's own `chooseFile`, when set, replaces the dialog; the dialog is owned by the
  // strip's top-level window.
  const std::wstring path =
      source_.chooseFile ? source_.chooseFile(source_.songFileName, false)
                         : AskSavePath(GetAncestor(hwnd_, GA_ROOT), source_.songFileName, false);
  if (path.empty()) return;
  // Three cases: the song is here (copy now), still coming (remember the path), or the loader is
  // gone without a failure recorded.
  if (arrived_) {
    CopySongTo(path);
  } else if (loader_ != nullptr) {
    // The song is on its way: it is copied once whole, from the same transfer.
    pendingSave_ = path;
    message_ = "歌曲下载完成后保存"_gbk;
    InvalidateRect(hwnd_, nullptr, FALSE);
  } else {
    Say("保存失败：歌曲没有下载成功"_gbk);
  }
}

void Strip::SaveLyrics() {
  // Empty lyrics bytes mean there is nothing to write, so no path is asked for.
  if (source_.lyricsFileBytes.empty()) {
    Say("没有歌词可以保存"_gbk);
    return;
  }
  const std::wstring path =
      source_.chooseFile ? source_.chooseFile(source_.lyricsFileName, true)
                         : AskSavePath(GetAncestor(hwnd_, GA_ROOT), source_.lyricsFileName, true);
  if (path.empty()) return;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  // A failed open, a failed write or a short write all count as failure.
  const bool ok = file != INVALID_HANDLE_VALUE &&
                  WriteFile(file, source_.lyricsFileBytes.data(),
                            static_cast<DWORD>(source_.lyricsFileBytes.size()), &written, nullptr) &&
                  written == source_.lyricsFileBytes.size();
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  Say(ok ? "歌词已保存"_gbk : "保存失败：无法写入所选文件"_gbk);
}

// A snapshot for callers outside the window; byte counts stay at their defaults when no loader
// exists.
PlayerStripStatus Strip::Status() const {
  PlayerStripStatus status;
  status.state = state_;
  if (loader_ != nullptr) {
    status.arrivedBytes = loader_->arrived;
    status.totalBytes = loader_->total;
  }
  status.lengthMillis = lengthMillis_;
  status.positionMillis = positionMillis_;
  status.playsStarted = playsStarted_;
  status.message = message_;
  status.lineText = LineText();
  status.temporaryFile = temporaryFile_;
  return status;
}

// With a client area of 300×20 the track spans x from 35 to 185 and y from 7 to 13.
RECT Strip::TrackRect() const {
  RECT client;
  GetClientRect(hwnd_, &client);
  const int top = (client.bottom - kTrackHeight) / 2;
  return {kButtonWidth + 8, top, client.right - kButtonWidth - kTimeWidth - 4, top + kTrackHeight};
}

// Only the horizontal position is checked; the save button spans the full height.
bool Strip::InSaveButton(int x) const {
  RECT client;
  GetClientRect(hwnd_, &client);
  return x >= client.right - kButtonWidth;
}

// E.g. 125400 ms gives 125 s, shown as "02:05"; negative values show "00:00".
std::wstring ClockText(int millis) {
  const int seconds = std::max(0, millis) / 1000;
  wchar_t text[16];
  std::swprintf(text, 16, L"%02d:%02d", seconds / 60, seconds % 60);
  return text;
}

// The stock DC brush takes the colour just set, so no brush object needs creating or freeing.
void Fill(HDC dc, const RECT& rect, COLORREF color) {
  SetDCBrushColor(dc, color);
  FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

// Order of precedence: a failure's text, then a message that has not expired, then the percentage
// while loading, then the time; e.g. 512000 of 2048000 bytes shows "25%".
std::wstring Strip::LineText() const {
  if (state_ == PlayerState::kFailed) return ToWide(message_);
  std::wstring percent;
  if (state_ == PlayerState::kLoading) {
    const std::int64_t total = loader_ != nullptr ? loader_->total.load() : -1;
    const std::int64_t got = loader_ != nullptr ? loader_->arrived.load() : 0;
    if (total > 0) percent = std::to_wstring(got * 100 / total) + L"%";
  }
  // A message expires only while playing; in every other state it stays until replaced.
  if (!message_.View().empty() &&
      (state_ != PlayerState::kPlaying || GetTickCount64() < messageUntil_)) {
    // A save that waits for the song says how far the song has come.
    if (!pendingSave_.empty() && !percent.empty()) return ToWide(message_) + L" " + percent;
    return ToWide(message_);
  }
  if (state_ == PlayerState::kLoading) return percent.empty() ? L"…" : percent;
  return ClockText(positionMillis_) + L" / " + ClockText(lengthMillis_);
}

void Strip::Paint(HDC dc) {
  RECT client;
  GetClientRect(hwnd_, &client);
  Fill(dc, client, colors_.bg);
  const int h = client.bottom;

  // Play / pause.
  const RECT left = {0, 0, kButtonWidth, h};
  Fill(dc, left, colors_.leftbg);
  const int cx = kButtonWidth / 2;
  const int cy = h / 2;
  // Playing shows two pause bars; every other state shows the play triangle.
  if (state_ == PlayerState::kPlaying) {
    Fill(dc, {cx - 5, cy - 6, cx - 2, cy + 6}, colors_.lefticon);
    Fill(dc, {cx + 2, cy - 6, cx + 5, cy + 6}, colors_.lefticon);
  } else {
    SetDCBrushColor(dc, colors_.lefticon);
    SetDCPenColor(dc, colors_.lefticon);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(DC_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(DC_PEN));
    const POINT triangle[3] = {{cx - 4, cy - 6}, {cx + 6, cy}, {cx - 4, cy + 6}};
    Polygon(dc, triangle, 3);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
  }

  // Save.
  const RECT right = {client.right - kButtonWidth, 0, client.right, h};
  Fill(dc, right, saveHot_ ? colors_.rightbghover : colors_.rightbg);
  const COLORREF icon = saveHot_ ? colors_.righticonhover : colors_.righticon;
  const int rx = (right.left + right.right) / 2;
  // The save icon: a stem, an arrowhead and a base bar, all in the hover colour while the mouse is
  // over the button.
  Fill(dc, {rx - 1, cy - 7, rx + 1, cy + 2}, icon);
  const POINT arrow[3] = {{rx - 5, cy - 1}, {rx + 5, cy - 1}, {rx, cy + 4}};
  SetDCBrushColor(dc, icon);
  SetDCPenColor(dc, icon);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(DC_BRUSH));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(DC_PEN));
  Polygon(dc, arrow, 3);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  Fill(dc, {rx - 7, cy + 6, rx + 7, cy + 8}, icon);

  // The track (hidden when a failure takes the line) and the time or the message.
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd_, WM_GETFONT, 0, 0));
  // Falls back to the stock GUI font when no font was set on the window.
  HGDIOBJ oldFont = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colors_.text);
  if (state_ == PlayerState::kFailed) {
    RECT line = {kButtonWidth + 6, 0, right.left - 4, h};
    const std::wstring text = LineText();
    DrawTextW(dc, text.c_str(), -1, &line, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX);
  } else {
    const RECT track = TrackRect();
    Fill(dc, track, colors_.track);
    const int width = track.right - track.left;
    const std::int64_t total = loader_ != nullptr ? loader_->total.load() : -1;
    const std::int64_t got = loader_ != nullptr ? loader_->arrived.load() : 0;
    if (total > 0) {
      // Bytes beyond the announced total are capped, so the loaded part never spills past the
      // track.
      const int part = static_cast<int>(width * std::min<std::int64_t>(got, total) / total);
      Fill(dc, {track.left, track.top, track.left + part, track.bottom}, colors_.loader);
    }
    if (lengthMillis_ > 0) {
      // Computed in 64 bits: e.g. a 150 px track at 90000 of 180000 ms fills 75 px.
      const int part = static_cast<int>(static_cast<std::int64_t>(width) * positionMillis_ / lengthMillis_);
      Fill(dc, {track.left, track.top, track.left + part, track.bottom}, colors_.slider);
    }
    SetDCBrushColor(dc, colors_.border);
    FrameRect(dc, &track, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    RECT time = {track.right + 4, 0, right.left - 2, h};
    const std::wstring text = LineText();
    DrawTextW(dc, text.c_str(), -1, &time, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_END_ELLIPSIS | DT_NOPREFIX);
  }
  SelectObject(dc, oldFont);
  SetDCBrushColor(dc, colors_.border);
  FrameRect(dc, &client, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  // The focus rectangle sits inside the play button, the control the Space key acts on.
  if (GetFocus() == hwnd_) {
    RECT focus = left;
    InflateRect(&focus, -3, -3);
    DrawFocusRect(dc, &focus);
  }
}

LRESULT Strip::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kLoadProgress:
      InvalidateRect(hwnd_, nullptr, FALSE);
      return 0;
    case kLoadFinished:
      OnLoadFinished();
      return 0;
    case kSaveFinished:
      OnSaveFinished();
      return 0;
    case MM_MCINOTIFY:
      // Only the end of a play: a play superseded by a seek also notifies.
      if (wparam == MCI_NOTIFY_SUCCESSFUL && state_ == PlayerState::kPlaying) {
        // With "loop" set, a play that ends starts over from 0 instead of stopping.
        if (ParameterOn("loop")) {
          PlayFrom(0);
        } else {
          state_ = PlayerState::kStopped;
          // The position is set to the length so that the next play starts from 0.
          positionMillis_ = lengthMillis_;
          KillTimer(hwnd_, kPositionTimer);
          InvalidateRect(hwnd_, nullptr, FALSE);
        }
      }
      return 0;
    case WM_TIMER:
      if (wparam == kPositionTimer && state_ == PlayerState::kPlaying) {
        const int at = MciNumber(L"position");
        if (at >= 0) positionMillis_ = at;
        // Once the time is back, a pause does not bring an old outcome back.
        if (GetTickCount64() >= messageUntil_) message_ = Text();
        InvalidateRect(hwnd_, nullptr, FALSE);
      }
      return 0;
    case WM_GETDLGCODE:
      // Arrow keys and characters reach the strip instead of being used for dialog navigation.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
      if (wparam == VK_SPACE) TogglePlay();
      if (wparam == VK_LEFT) SeekTo(positionMillis_ - kSeekStepMillis);
      if (wparam == VK_RIGHT) SeekTo(positionMillis_ + kSeekStepMillis);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(hwnd_, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN: {
      SetFocus(hwnd_);
      // Read as a signed short, as coordinates may be negative.
      const int x = static_cast<short>(LOWORD(lparam));
      if (x < kButtonWidth) {
        TogglePlay();
      } else if (InSaveButton(x)) {
        SaveSong();
      } else {
        const RECT track = TrackRect();
        if (x >= track.left && x <= track.right && lengthMillis_ > 0) {
          // E.g. x = 110 on a 35–185 track of a 180000 ms song seeks to 75 × 180000 / 150 = 90000
          // ms; the max guards a zero-width track.
          SeekTo(static_cast<int>(static_cast<std::int64_t>(x - track.left) * lengthMillis_ /
                                  std::max<LONG>(1, track.right - track.left)));
        }
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      const bool hot = InSaveButton(static_cast<short>(LOWORD(lparam)));
      if (!trackingMouse_) {
        TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, hwnd_, 0};
        // Mouse leave is requested once per entry; WM_MOUSELEAVE clears the flag again.
        trackingMouse_ = TrackMouseEvent(&track) != FALSE;
      }
      if (hot != saveHot_) {
        saveHot_ = hot;
        InvalidateRect(hwnd_, nullptr, FALSE);
      }
      return 0;
    }
    case WM_MOUSELEAVE:
      trackingMouse_ = false;
      if (saveHot_) {
        saveHot_ = false;
        InvalidateRect(hwnd_, nullptr, FALSE);
      }
      return 0;
    case WM_CONTEXTMENU: {
      HMENU menu = CreatePopupMenu();
      AppendMenuW(menu, MF_STRING, kMenuSaveSong, L"保存歌曲…");
      AppendMenuW(menu, MF_STRING, kMenuSaveLyrics, L"保存歌词…");
      POINT at = {static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
      // A menu opened from the keyboard reports (-1, -1) and is placed at the strip's top-left
      // corner.
      if (at.x == -1 && at.y == -1) {  // from the keyboard
        at = {0, 0};
        ClientToScreen(hwnd_, &at);
      }
      const UINT chosen =
          TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd_, nullptr);
      DestroyMenu(menu);
      if (chosen == kMenuSaveSong) SaveSong();
      if (chosen == kMenuSaveLyrics) SaveLyrics();
      return 0;
    }
    case WM_ERASEBKGND:
      // Erasing is skipped; WM_PAINT covers the whole client area.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      RECT client;
      GetClientRect(hwnd_, &client);
      // Drawn off screen, then copied: no flicker as the track moves.
      HDC memory = CreateCompatibleDC(dc);
      HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
      HGDIOBJ old = SelectObject(memory, bitmap);
      Paint(memory);
      BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
      SelectObject(memory, old);
      DeleteObject(bitmap);
      DeleteDC(memory);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    case WM_DESTROY:
      // Runs while the handle is still valid; the destructor calls Shut again and finds nothing
      // left to release.
      Shut();
      return 0;
    default:
      return DefWindowProcW(hwnd_, message, wparam, lparam);
  }
}

// Adapts the stateful window procedure's call shape to Strip::Handle.
LRESULT HandleStrip(Strip* strip, HWND, UINT message, WPARAM wparam, LPARAM lparam) {
  return strip->Handle(message, wparam, lparam);
}

}  // namespace

WindowClass PlayerStripWindowClass() {
  return {kPlayerStripClass, StatefulWindowProc<Strip, HandleStrip>, reinterpret_cast<LPCWSTR>(IDC_ARROW), COLOR_BTNFACE};
}

void StartPlayerStrip(HWND strip, PlayerSource source) {
  // A window without strip state is ignored.
  if (Strip* state = WindowState<Strip>(strip)) state->Start(std::move(source));
}

PlayerStripStatus PlayerStripStatusOf(HWND strip) {
  if (const Strip* state = WindowState<Strip>(strip)) return state->Status();
  // A window without strip state gives a default status.
  return PlayerStripStatus();
}

void PlayerStripSaveSong(HWND strip) {
  if (Strip* state = WindowState<Strip>(strip)) state->SaveSong();
}

void PlayerStripSaveLyrics(HWND strip) {
  if (Strip* state = WindowState<Strip>(strip)) state->SaveLyrics();
}

}  // namespace lumivo
