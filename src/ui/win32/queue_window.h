// The Windows queue window: a list of songs over the song queue (download/song_queue.h),
// as the Linux one (ui/qt/queue_window.h) shows it, with the same words: a row per song
// in a virtual ListView (LVS_OWNERDATA: it asks only for the rows it draws), the summary
// "N 首：完成 a，已有 b，失败 c", the buttons that pause, cancel and retry, and the
// folder, name template, lyrics and tags chosen once for the list. It adds nothing to
// how a song is fetched or named: the queue does that. The queue's workers never touch
// the window; it reads the queue on a timer.
//
// The window's choices and the queue's list live in one settings folder
// (%APPDATA%\Lumivo): a small file there rather than the registry, so that everything
// the program keeps is one folder a user can see, copy or delete, and an unpacked zip
// leaves nothing behind elsewhere.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "download/song_queue.h"
#include "http/connect_to.h"
#include "text/text.h"

namespace lumivo {

struct QueueWindowOptions {
  std::optional<ConnectTo> connectTo;  // where the requests go (the demo build, tests)
  int jobs = 4;                        // songs at once
  double rate = 4;                     // requests a second to one host, all jobs together
  // The list's file and the window's choices (UTF-8); empty: ProgramSettingsFolder().
  std::string settingsFolder;
  // Opens a folder (UTF-8) in Explorer; empty: ShellExecute. Tests record it instead.
  std::function<void(const std::string& folder)> openFolder;
};

// The window's controls, for the code that drives it (tests, the screenshot driver).
enum class QueueControl {
  kFolderButton,  // 保存到…
  kFolder,        // the folder, as a line
  kTemplateLabel,
  kTemplate,      // the name template
  kLyrics,
  kTags,
  kWatchClipboard,
  kList,          // the ListView: 序号, 歌曲, 状态, 进度, 大小
  kSummary,
  kMessage,
  kPause,         // 暂停全部 / 继续
  kCancel,
  kRetry,
  kOpenFolder,
  kCopyFailed,
};

class QueueWindow {
 public:
  // Reads the remembered choices and the list left in the settings folder; songs left
  // unfinished wait, paused, for 继续. No window is made until Show.
  explicit QueueWindow(QueueWindowOptions options = {});
  // Closes the window; the queue's workers stop (unfinished songs keep their .part)
  // and the list stays in its folder.
  ~QueueWindow();
  QueueWindow(const QueueWindow&) = delete;
  QueueWindow& operator=(const QueueWindow&) = delete;

  // Makes the window when it is not there and brings it to the front (`activate`), or
  // shows it without taking the keyboard from the window that has it. False when it
  // cannot be made.
  bool Show(bool activate = true);
  // Null while the window is closed.
  HWND Handle() const { return hwnd_; }
  HWND Control(QueueControl control) const;

  // Adds the song addresses found in `utf8` (duplicates and other sites' addresses
  // counted and named in the message line), starts them and shows the window. Returns
  // how many were added. Text or .txt files dropped on the window come here too.
  int AddText(std::string_view utf8);
  // The folder (UTF-8) for this list only, not remembered.
  void UseFolder(const std::string& folder);
  std::string Folder() const { return folder_; }
  // Reads the whole queue into the rows, the summary and the buttons now. While the
  // window is open a timer reads it ten times a second from the window's thread (a list
  // of 1,000 songs or more: the rows in view, and the whole list once a second).
  void Refresh();
  // Songs of the list that are neither finished nor cancelled.
  int Unfinished() const;

  SongQueue& Queue() { return *queue_; }
  // The summary's words for the counts: "N 首：完成 a，已有 b，失败 c" (GBK), and
  // "，已取消 d" when some are.
  static Text SummaryText(const SongQueueCounts& counts);

 private:
  friend LRESULT CALLBACK QueueWindowProc(HWND, UINT, WPARAM, LPARAM);

  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void CreateControls();
  void Layout();
  // The queue into the rows, the summary and the buttons; `whole` takes a snapshot of
  // every song, else a long list has only its rows in view read on most ticks.
  void ReadQueue(bool whole);
  void OnCommand(int id, int code);
  LRESULT OnNotify(NMHDR* header);
  bool OnClose();  // true: the window goes
  void StartOrResume();
  void TogglePause();
  void CancelChosen();
  void RetryFailed();
  void CopyFailedAddresses();
  void ChooseFolder();
  void OpenFolder();
  // The choices in the window go to the queue for the songs that start from now on;
  // `remember`: and to the settings file.
  void ApplyChoices(bool remember = true);
  void SaveChoices() const;
  void WatchClipboard(bool on);
  void ClipboardChanged();
  void SetMessage(const Text& gbk);
  void SetMessage(const std::wstring& line);
  void ShowStartError(const std::string& error);

  QueueWindowOptions options_;
  std::unique_ptr<SongQueue> queue_;
  HWND hwnd_ = nullptr;
  std::vector<HWND> controls_;            // by QueueControl
  HWND focus_ = nullptr;                  // the control that gets the keyboard back
  std::vector<SongQueueItem> items_;      // the rows: the last snapshot
  std::uint64_t shownRevision_ = ~std::uint64_t{0};  // of the last whole snapshot
  ULONGLONG wholeReadAt_ = 0;             // GetTickCount64 of the last whole snapshot
  std::wstring cellText_;                 // the text a ListView asked for, kept until it reads it
  std::string folder_;                    // UTF-8
  std::string nameTemplate_;              // UTF-8, as typed; the queue has the last good one
  bool lyrics_ = false;
  bool tags_ = true;
  bool watchClipboard_ = false;
  bool rememberFolder_ = true;            // false after UseFolder
  bool pausedByUser_ = false;             // the list waits for 继续
  bool fullDiskShown_ = false;
  bool dropTarget_ = false;               // text and .txt files dropped on the window join the list
  std::string lastClipboard_;             // what the clipboard watch saw last (UTF-8)
  std::wstring message_;                  // the message line
};

// %APPDATA%\Lumivo (UTF-8); empty when Windows names no such folder.
std::string ProgramSettingsFolder();

// Makes the main window offer "批量下载 N 首" when text holding two or more song
// addresses is pasted into `address` (Ctrl+V, Shift+Insert or the context menu's Paste:
// they all send WM_PASTE) or dropped on `main` (text, or .txt files): the field keeps
// the first address, and a question box names the count, the duplicates and the other
// addresses; 是 sends the text to the queue window that `queue` gives. A paste of one
// address or of none goes into the field as before; a drop of one replaces the field's
// text. Needs OLE on this thread (OleInitialize) for the drop; the paste works without.
void AttachBatchDownload(HWND main, HWND address, std::function<QueueWindow*()> queue);

}  // namespace lumivo
