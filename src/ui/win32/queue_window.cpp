/*
 * Runs the batch-download window around a SongQueue. A table of controls is laid out in fixed
 * rows, and an owner-data list view draws its cells from items_, a copy of the queue's items. A
 * 100 ms timer refreshes that copy, so the queue's workers never touch the window. The user's
 * choices (folder, name template, lyrics, tags, clipboard watch) are read from a JSON file in the
 * settings folder at construction. ApplyChoices pushes them into the queue's options, and
 * SaveChoices writes them back only when they differ from the file. Song addresses arrive through
 * AddText, from a drop (posted as kDroppedMessage so the drag ends first), from the clipboard
 * watch or from the main window. AttachBatchDownload hooks the main window's address field and
 * frame so that a paste or drop holding two or more addresses offers to send them here. The
 * constructor must run before Show, and Show creates the controls before Layout and the first
 * Refresh.
 */
#include "ui/win32/queue_window.h"

#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "analysis/song_address.h"
#include "download/file_name.h"
#include "download/file_system.h"
#include "download/name_template.h"
#include "download/song_failure.h"
#include "lumivo_config.h"
#include "text/ascii.h"
#include "text/codepage.h"
#include "text/gbk_literal.h"
#include "ui/failure_words.h"
#include "ui/win32/described_window.h"
#include "ui/win32/platform.h"
#include "ui/win32/wide_text.h"
#include "ui/win32/window_class.h"

namespace lumivo {

using namespace literals;

namespace {

// Registered once per process in Show and used again when a closed window is shown anew.
constexpr wchar_t kQueueWindowClass[] = L"LumivoQueueWindow";
// Serves as the window's caption and as the caption of the close question.
constexpr const char* kCaption = "批量下载"_gbk;
// The window's choices, beside the queue's list in the settings folder.
constexpr const char* kChoicesFileName = "queue-window.json";
// Rows and the summary follow the queue this often: workers never touch the window.
constexpr UINT kRefreshMillis = 100;
// Checked in WM_TIMER and killed in WM_DESTROY, so a destroyed window gets no more ticks.
constexpr UINT_PTR kRefreshTimer = 1;
// From this many rows on, a tick reads the rows in view and the whole list once a second.
constexpr int kRowsReadInView = 1000;
// A long list reads only its visible rows while the last whole snapshot is younger than this. At
// 100 ms ticks, that makes about one tick in ten a whole read.
constexpr ULONGLONG kWholeReadMillis = 1000;
// Control ids start above IDOK and IDCANCEL, which the dialog keys send.
constexpr int kFirstId = 100;

// ---- The window as data -------------------------------------------------------------

// Rows of the window from top to bottom; the list takes the height the others leave.
enum Row { kChoiceRow, kNamingRow, kListRow, kSummaryRow, kMessageRow, kButtonRow, kRows };
// The list's 0 is replaced in Layout. The fixed rows sum to 124, and with 2×8 margin and 5×6 gaps
// they take 170, so a client area 420 high leaves the list 250.
constexpr int kRowHeight[kRows] = {24, 24, 0, 18, 32, 26};
constexpr int kMargin = 8;
constexpr int kGap = 6;

// One control of the window. CreateControls creates one window per entry, and Layout places each
// entry in its row from left to right.
struct ControlRow {
  QueueControl control;  // its place in the table is its number
  const wchar_t* cls;
  const char* text;  // GBK
  DWORD style;
  Row row;
  int width;  // 0: what the row's other controls leave
};

constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;
constexpr DWORD kCheckBox = BS_AUTOCHECKBOX | WS_TABSTOP;
// A one-line static whose text is vertically centred and keeps '&' as written.
constexpr DWORD kLine = SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_CENTERIMAGE;

// The order here must match QueueControl's numbering, as the static_assert below checks. A
// control's command id is kFirstId plus that number, which OnCommand turns back into the
// QueueControl.
constexpr ControlRow kControls[] = {
    {QueueControl::kFolderButton, L"BUTTON", "保存到…"_gbk, kButton, kChoiceRow, 72},
    {QueueControl::kFolder, L"STATIC", "", kLine | SS_PATHELLIPSIS, kChoiceRow, 0},
    {QueueControl::kTemplateLabel, L"STATIC", "文件名："_gbk, kLine, kNamingRow, 52},
    {QueueControl::kTemplate, L"EDIT", "", WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, kNamingRow, 0},
    {QueueControl::kLyrics, L"BUTTON", "歌词"_gbk, kCheckBox, kNamingRow, 52},
    {QueueControl::kTags, L"BUTTON", "写入标签"_gbk, kCheckBox, kNamingRow, 80},
    {QueueControl::kWatchClipboard, L"BUTTON", "监视剪贴板"_gbk, kCheckBox, kNamingRow, 92},
    {QueueControl::kList, WC_LISTVIEWW, "",
     LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, kListRow, 0},
    {QueueControl::kSummary, L"STATIC", "", kLine, kSummaryRow, 0},
    {QueueControl::kMessage, L"STATIC", "", SS_LEFT | SS_NOPREFIX, kMessageRow, 0},
    {QueueControl::kPause, L"BUTTON", "暂停全部"_gbk, kButton, kButtonRow, 80},
    {QueueControl::kCancel, L"BUTTON", "取消"_gbk, kButton, kButtonRow, 64},
    {QueueControl::kRetry, L"BUTTON", "重试失败的"_gbk, kButton, kButtonRow, 88},
    {QueueControl::kOpenFolder, L"BUTTON", "打开文件夹"_gbk, kButton, kButtonRow, 88},
    {QueueControl::kCopyFailed, L"BUTTON", "复制失败的地址"_gbk, kButton, kButtonRow, 112},
};

// A constexpr check, so a table out of order fails to compile instead of mixing up command ids.
constexpr bool ControlsInOrder() {
  for (int i = 0; i < static_cast<int>(std::size(kControls)); ++i) {
    if (static_cast<int>(kControls[i].control) != i) return false;
  }
  return true;
}
static_assert(ControlsInOrder(), "a control's row in the table is its QueueControl number");

// Column numbers double as the list view's subitem indices, which CellText receives.
enum Column { kNumberColumn, kSongColumn, kStateColumn, kProgressColumn, kSizeColumn, kColumns };
struct ColumnRow {
  const char* title;  // GBK
  int width;          // the song's column takes what the others leave
  int format;
};
// The widths other than the song's sum to 48+170+120+72 = 410, which Layout subtracts when it
// widens the song column. The song column's 220 holds only until the first Layout.
constexpr ColumnRow kColumnRows[kColumns] = {
    {"序号"_gbk, 48, LVCFMT_RIGHT},   {"歌曲"_gbk, 220, LVCFMT_LEFT},
    {"状态"_gbk, 170, LVCFMT_LEFT},   {"进度"_gbk, 120, LVCFMT_RIGHT},
    {"大小"_gbk, 72, LVCFMT_RIGHT},
};

// ---- Texts ------------------------------------------------------------------------
// The window's own words are GBK, as everywhere in the program. What the queue hands
// over (titles, addresses, paths, English reasons) is UTF-8 and goes to UTF-16 straight
// at the Windows call: a song named 星河 사랑 keeps its name in its row as on the disk.

std::wstring Wide(const char* gbk) { return ToWide(Text(gbk)); }
// Same conversion for GBK bytes held in a std::string, such as texts joined from literals.
std::wstring Wide(const std::string& gbk) { return ToWide(Text(gbk)); }

// Converts through code page 65001, the UTF-8 code page, then copies the UTF-16 units into a
// wstring. The two unit types are both 16-bit on Windows.
std::wstring WideOfUtf8(const std::string& utf8) {
  const std::u16string units = MultiByteToWide(65001, utf8);
  return std::wstring(units.begin(), units.end());
}

// The wchar_t data is reinterpreted as char16_t, which is only valid because both are 16-bit on
// Windows.
std::string Utf8OfWide(std::wstring_view wide) {
  return WideToMultiByte(65001, std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()),
                                                    wide.size()));
}

// Decimal digits are ASCII, so the result can be joined to GBK literals and to UTF-8 alike.
std::string Number(std::int64_t n) { return std::to_string(n); }

// A path as Windows writes it.
std::wstring WidePath(const std::string& utf8) {
  // The queue's paths may use '/', and the window shows them with Windows separators.
  std::wstring path = WideOfUtf8(utf8);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

// A row's cell.
std::wstring CellText(const SongQueueItem& item, int column) {
  // Called through LVN_GETDISPINFOW for each cell the list draws, so it must stay cheap: it only
  // formats one item's fields.
  switch (column) {
    case kNumberColumn:
      return std::to_wstring(item.number);
    case kSongColumn:
      // A song whose title is not known yet shows its address.
      return WideOfUtf8(item.title.empty() ? item.address : item.title);
    case kStateColumn: {
      std::string state = SongStateWords(item.state);
      // A failure's GBK reason words follow the state words after a full-width colon.
      if (item.state == SongState::kFailed) state += "："_gbk + item.reasonWords.Str();
      return Wide(state);
    }
    case kProgressColumn: {
      // Finished and already-present songs show 100% whatever byte counts they carry.
      if (item.state == SongState::kDone || item.state == SongState::kAlreadyThere) return L"100%";
      // Nothing known about the transfer yet leaves the cell empty, not "0%".
      if (item.total <= 0 && item.received <= 0) return L"";
      // Integer percentage, truncated: 999 of 1000 bytes shows 99%, and 3,000,000 of 6,000,000
      // shows 50%. Without a total, the received size is shown instead.
      std::string progress = item.total > 0 ? Number(item.received * 100 / item.total) + "%"
                                            : FormatBytes(item.received);
      if (item.speed > 0) progress += "  " + FormatBytes(static_cast<std::int64_t>(item.speed)) + "/s";
      return Wide(progress);
    }
    case kSizeColumn: {
      // The final size, else the announced total; neither known leaves the cell empty.
      const std::int64_t size = item.size > 0 ? item.size : item.total;
      return size > 0 ? Wide(FormatBytes(size)) : L"";
    }
  }
  // Reached only for a column number the switch does not know.
  return L"";
}

// The row's tip: its address, its file and the English reason of a failure.
std::wstring TipText(const SongQueueItem& item) {
  // Lines are separated by "\n", which the list's info tip shows as separate lines.
  std::wstring tip = WideOfUtf8(item.address);
  if (!item.file.empty()) tip += L"\n" + WidePath(item.file);
  if (!item.reason.empty()) tip += L"\n" + Wide("详细信息："_gbk) + WideOfUtf8(item.reason);
  return tip;
}

// The list view hands its own buffer. lstrcpynW truncates to size−1 characters and always
// terminates.
void CopyInto(const std::wstring& text, wchar_t* buffer, int size) {
  if (buffer == nullptr || size <= 0) return;
  lstrcpynW(buffer, text.c_str(), size);
}

std::string SiteDomain() { return config::kSiteDomain; }

// The clipboard's text as UTF-8; empty when it holds none or another program holds it.
std::string ClipboardUtf8(HWND owner) {
  // OpenClipboard fails while another program has the clipboard open, and the function then
  // reports no text.
  if (!OpenClipboard(owner)) return "";
  std::string text;
  // Only Unicode text is read; other formats count as empty.
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* units = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = Utf8OfWide(units);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

// ---- Settings ---------------------------------------------------------------------

// The folder, made when the user has none yet (a new profile may lack Music).
std::wstring KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::wstring result;
  // KF_FLAG_CREATE makes the folder when it is missing.
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path))) result = path;
  // Freed whether or not the call succeeded; a null path is allowed here.
  CoTaskMemFree(path);
  return result;
}

// Songs go to the Music folder until another is chosen; never to the program's own.
std::string MusicFolder() {
  std::wstring music = KnownFolder(FOLDERID_Music);
  // Without a Music folder, songs go to the user's profile folder.
  if (music.empty()) music = KnownFolder(FOLDERID_Profile);
  return Utf8OfWide(music);
}

// The window's saved choices. The defaulted equality lets SaveChoices skip writing when nothing
// changed.
struct Choices {
  std::string folder;  // "" = not chosen yet
  std::string nameTemplate = std::string(kDefaultNameTemplate);
  bool lyrics = false;
  bool tags = true;
  bool watchClipboard = false;
  bool operator==(const Choices&) const = default;
};

// An empty settings folder or a missing file gives the defaults; tags start on, and lyrics and the
// clipboard watch start off.
Choices LoadChoices(const std::string& settingsFolder) {
  Choices choices;
  if (settingsFolder.empty()) return choices;
  FileOwner file(OpenFile(JoinPath(settingsFolder, kChoicesFileName), "rb"));
  if (!file) return choices;
  std::string bytes;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, n);
  // Parsed without exceptions, so broken JSON yields a discarded value that fails the object test
  // below.
  const nlohmann::json saved = nlohmann::json::parse(bytes, nullptr, false);
  if (!saved.is_object()) return choices;  // damaged: the defaults, rewritten at the next change
  // A key is taken only when present with the right type, so a wrong-typed entry leaves that one
  // default and keeps the rest.
  const auto text = [&saved](const char* key, std::string* value) {
    if (const auto it = saved.find(key); it != saved.end() && it->is_string()) *value = *it;
  };
  const auto flag = [&saved](const char* key, bool* value) {
    if (const auto it = saved.find(key); it != saved.end() && it->is_boolean()) *value = *it;
  };
  text("folder", &choices.folder);
  text("nameTemplate", &choices.nameTemplate);
  // A template that no longer passes the check falls back to the default instead of reaching the
  // queue.
  if (!CheckNameTemplate(choices.nameTemplate).empty()) {
    choices.nameTemplate = std::string(kDefaultNameTemplate);
  }
  flag("lyrics", &choices.lyrics);
  flag("tags", &choices.tags);
  flag("watchClipboard", &choices.watchClipboard);
  return choices;
}

// Written whole through a temporary file, so that a crash leaves the old choices.
void StoreChoices(const std::string& settingsFolder, const Choices& choices) {
  // Without a settings folder, or when it cannot be made, nothing is stored and the choices last
  // only for this run.
  if (settingsFolder.empty() || !MakeDirectories(settingsFolder)) return;
  // ordered_json keeps the keys in the order written, so the file reads the same on each save.
  nlohmann::ordered_json saved;
  saved["folder"] = choices.folder;
  saved["nameTemplate"] = choices.nameTemplate;
  saved["lyrics"] = choices.lyrics;
  saved["tags"] = choices.tags;
  saved["watchClipboard"] = choices.watchClipboard;
  // Invalid UTF-8 in a path or template is replaced instead of throwing from dump.
  const std::string bytes =
      saved.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  const std::string path = JoinPath(settingsFolder, kChoicesFileName);
  const std::string temporary = path + ".new";
  // A stale ".new" from an earlier crash would make the kCreateNew open fail.
  RemoveFile(temporary);
  std::string error;
  bool written = false;
  {
    // The block closes the file before the rename, since an open file cannot be renamed over the
    // old one.
    FileOwner file(OpenForWriting(temporary, WriteOpen::kCreateNew, &error));
    written = file && WriteAll(file.get(), bytes.data(), bytes.size());
  }
  // On any failure the temporary file is removed and the previous choices file stays as it was.
  if (!written || !RenameFile(temporary, path)) RemoveFile(temporary);
}

// The folder picker opens at the list's folder.
int CALLBACK StartBrowsingAt(HWND dialog, UINT message, LPARAM, LPARAM data) {
  // TRUE says that data is a path string, the one ChooseFolder passes in lParam.
  if (message == BFFM_INITIALIZED) SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, data);
  return 0;
}

// ---- Drops ------------------------------------------------------------------------

const UINT kDroppedMessage = RegisterWindowMessageW(L"LumivoBatchDropped");

// The text of a .txt file: UTF-16 with its byte-order mark converted, anything else
// as it is (the addresses are ASCII in UTF-8 and GBK alike).
std::string TextFileContent(const std::wstring& path) {
  // Reads the whole file in 64 KiB pieces; a file that cannot be opened gives empty text.
  FileOwner file(OpenFile(Utf8OfWide(path), "rb"));
  if (!file) return "";
  std::string bytes;
  char buffer[65536];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, n);
  // Only a little-endian byte-order mark is recognised. A trailing odd byte is dropped by the
  // division.
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    return Utf8OfWide(std::wstring_view(reinterpret_cast<const wchar_t*>(bytes.data() + 2),
                                        (bytes.size() - 2) / sizeof(wchar_t)));
  }
  return bytes;
}

// The text a drag carries: Unicode text, else ANSI text, else the .txt files' contents.
std::string DraggedText(IDataObject* data) {
  // Formats are tried in order, and the first one the source offers decides the result even when
  // it is empty.
  FORMATETC format = {CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium = {};
  std::string text;
  if (SUCCEEDED(data->GetData(&format, &medium))) {
    if (const auto* units = static_cast<const wchar_t*>(GlobalLock(medium.hGlobal))) {
      // wcsnlen bounded by the block's size, so text without a terminator is not read past its
      // memory.
      text = Utf8OfWide(std::wstring_view(units, wcsnlen(units, GlobalSize(medium.hGlobal) / sizeof(wchar_t))));
      GlobalUnlock(medium.hGlobal);
    }
    ReleaseStgMedium(&medium);
    return text;
  }
  format.cfFormat = CF_TEXT;
  if (SUCCEEDED(data->GetData(&format, &medium))) {
    if (const auto* bytes = static_cast<const char*>(GlobalLock(medium.hGlobal))) {
      // ANSI text is taken byte for byte; the addresses sought are ASCII in any code page.
      text.assign(bytes, strnlen(bytes, GlobalSize(medium.hGlobal)));
      GlobalUnlock(medium.hGlobal);
    }
    ReleaseStgMedium(&medium);
    return text;
  }
  format.cfFormat = CF_HDROP;
  if (SUCCEEDED(data->GetData(&format, &medium))) {
    auto* drop = static_cast<HDROP>(medium.hGlobal);
    // Index 0xFFFFFFFF asks for the number of dropped files, which bounds the loop.
    const UINT files = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < files; ++i) {
      // The first call gives the path's length; one more unit makes room for the terminator.
      std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
      path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
      const std::size_t dot = path.rfind(L'.');
      // Only files ending in ".txt", in any letter case, are read; other dropped files are
      // ignored.
      if (dot == std::wstring::npos || lstrcmpiW(path.c_str() + dot, L".txt") != 0) continue;
      // A newline after each file keeps the last address of one file from running into the first
      // of the next.
      text += TextFileContent(path) + "\n";
    }
    ReleaseStgMedium(&medium);
  }
  return text;
}

// Takes text and .txt files that hold song addresses; the rest is refused as it comes.
// The dropped text goes to `window` as kDroppedMessage (lparam: a new std::string that the
// handler deletes), so that whatever the drop leads to, a question box among them, waits
// until the drag has ended and the program it came from is not kept waiting.
class TextDropTarget final : public IDropTarget {
 public:
  explicit TextDropTarget(HWND window) : window_(window) {}

  // Answers only IUnknown and IDropTarget, adding a reference for the caller as COM requires.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropTarget)) {
      *out = static_cast<IDropTarget*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
  // The object deletes itself when the last reference goes; the destructor is private so nothing
  // else can delete it.
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    // Decided once per drag, because DragOver gets no data object and reuses the answer.
    accepted_ = !ExtractSongAddresses(DraggedText(data)).addresses.empty();
    *effect = accepted_ ? (*effect & DROPEFFECT_COPY) : DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
    *effect = accepted_ ? (*effect & DROPEFFECT_COPY) : DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
  // The data is read again at the drop, and text without song addresses is refused here too.
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    std::string text = DraggedText(data);
    if (ExtractSongAddresses(text).addresses.empty()) {
      *effect = DROPEFFECT_NONE;
      return S_OK;
    }
    *effect &= DROPEFFECT_COPY;
    // Ownership passes to the window's handler through the message. If posting fails, the string
    // is freed here.
    auto* dropped = new std::string(std::move(text));
    if (!PostMessageW(window_, kDroppedMessage, 0, reinterpret_cast<LPARAM>(dropped))) delete dropped;
    return S_OK;
  }

 private:
  ~TextDropTarget() = default;
  // Starts at 1 for the creator's reference, which AcceptDroppedText releases after registering.
  LONG references_ = 1;
  HWND window_;
  bool accepted_ = false;
};

// Registers a drop target on `window`; false without OLE on this thread.
bool AcceptDroppedText(HWND window) {
  auto* target = new TextDropTarget(window);
  const bool registered = SUCCEEDED(RegisterDragDrop(window, target));
  // A failed registration leaves no other reference, and this Release deletes the target.
  target->Release();  // RegisterDragDrop keeps its own reference until RevokeDragDrop
  return registered;
}

// The text a kDroppedMessage carries.
std::string TakeDroppedText(LPARAM lparam) {
  // Takes ownership of the posted string, which is freed when this returns.
  std::unique_ptr<std::string> dropped(reinterpret_cast<std::string*>(lparam));
  return std::move(*dropped);
}

}  // namespace

// An empty result disables loading and storing both the choices and the queue's list.
std::string ProgramSettingsFolder() {
  const std::wstring appData = KnownFolder(FOLDERID_RoamingAppData);
  if (appData.empty()) return "";
  return JoinPath(Utf8OfWide(appData), "Lumivo");
}

// ---- The window -------------------------------------------------------------------

LRESULT CALLBACK QueueWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // The first message that carries the create parameters. The pointer is stored so later messages
  // reach the object, and the window is counted until WM_NCDESTROY.
  if (message == WM_NCCREATE) {
    auto* self = static_cast<QueueWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    CountProgramWindow(+1);
  }
  auto* self = reinterpret_cast<QueueWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Messages sent before WM_NCCREATE, such as WM_GETMINMAXINFO, find no object and get the default
  // handling.
  if (self == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  // Clearing hwnd_ and the controls lets Show create the window again later, while the queue and
  // items_ stay.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    self->controls_.clear();
    self->focus_ = nullptr;
    CountProgramWindow(-1);
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  return self->HandleMessage(message, wparam, lparam);
}

// For total 12, done 7, already 2, failed 1 and cancelled 0, gives "12 首：完成 7，已有 2，失败 1". The
// cancelled part appears only above zero.
Text QueueWindow::SummaryText(const SongQueueCounts& counts) {
  std::string text = Number(counts.total) + " 首：完成 "_gbk + Number(counts.done) + "，已有 "_gbk +
                     Number(counts.alreadyThere) + "，失败 "_gbk + Number(counts.failed);
  if (counts.cancelled > 0) text += "，已取消 "_gbk + Number(counts.cancelled);
  return Text(text);
}

QueueWindow::QueueWindow(QueueWindowOptions options) : options_(std::move(options)) {
  // Options without a settings folder use the program's roaming settings folder.
  if (options_.settingsFolder.empty()) options_.settingsFolder = ProgramSettingsFolder();
  const Choices choices = LoadChoices(options_.settingsFolder);
  // A saved folder that no longer exists falls back to the Music folder, so songs never go to a
  // missing directory.
  folder_ = !choices.folder.empty() && IsDirectory(choices.folder) ? choices.folder : MusicFolder();
  nameTemplate_ = choices.nameTemplate;
  lyrics_ = choices.lyrics;
  tags_ = choices.tags;
  watchClipboard_ = choices.watchClipboard;

  SongQueueOptions queueOptions;
  queueOptions.connectTo = options_.connectTo;
  queueOptions.jobs = options_.jobs;
  queueOptions.rate = options_.rate;
  queueOptions.listFolder = options_.settingsFolder;
  queue_ = std::make_unique<SongQueue>(queueOptions);
  // Runs before any window exists: Control returns null, so the loaded choices reach the queue
  // without being read from controls or saved.
  ApplyChoices(false);

  // Songs left unfinished last time wait for 继续.
  std::string error;
  if (!queue_->LoadList(&error)) {
    // The message is kept in message_ and shown once CreateControls makes the message line.
    SetMessage(Wide("上次的下载列表无法读取："_gbk) + WideOfUtf8(error));
  }
  const SongQueueCounts counts = CountSongs(queue_->Snapshot());
  // Songs left waiting from the last run are held paused. pausedByUser_ makes the button read
  // "继续", so nothing downloads until the user asks.
  if (counts.waiting > 0) {
    queue_->PauseAll();
    pausedByUser_ = true;
    SetMessage(Text(Number(counts.waiting) + " 首上次没有下载完，按“继续”接着下载"_gbk));
  }
}

QueueWindow::~QueueWindow() {
  // The window goes first, so WM_DESTROY stops the timer and revokes the drop target while the
  // queue still exists.
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  queue_.reset();
}

HWND QueueWindow::Control(QueueControl control) const {
  const auto i = static_cast<std::size_t>(control);
  // Null before CreateControls and after WM_NCDESTROY; callers use this to tell whether the window
  // exists.
  return i < controls_.size() ? controls_[i] : nullptr;
}

// Songs still to do: waiting plus running, counted from a fresh snapshot.
int QueueWindow::Unfinished() const {
  const SongQueueCounts counts = CountSongs(queue_->Snapshot());
  return counts.waiting + counts.running;
}

bool QueueWindow::Show(bool activate) {
  if (hwnd_ == nullptr) {
    static const bool registered = [] {
      INITCOMMONCONTROLSEX common = {sizeof(common), ICC_LISTVIEW_CLASSES};
      InitCommonControlsEx(&common);
      RegisterWindowClass({kQueueWindowClass, QueueWindowProc,
                           reinterpret_cast<LPCWSTR>(IDC_ARROW), COLOR_BTNFACE});
      return true;
    }();
    (void)registered;
    // this travels as the create parameter. QueueWindowProc sets hwnd_ at WM_NCCREATE, so the
    // check below tells whether creation worked.
    CreateWindowExW(0, kQueueWindowClass, ToWide(kCaption).c_str(),
                    WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, 660, 460,
                    nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (hwnd_ == nullptr) return false;
    CreateControls();
    Layout();
    // Forgets the revision that any earlier window showed, so the Refresh below reads the whole
    // list into the new list view.
    shownRevision_ = ~std::uint64_t{0};
    Refresh();
    SetTimer(hwnd_, kRefreshTimer, kRefreshMillis, nullptr);
    // Remembered so WM_DESTROY revokes only a registration that succeeded.
    dropTarget_ = AcceptDroppedText(hwnd_);  // text dropped here joins the list at once
    ShowWindow(hwnd_, activate ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE);
  } else if (IsIconic(hwnd_)) {
    // An open window is only restored when minimised; a visible one keeps its place.
    ShowWindow(hwnd_, activate ? SW_RESTORE : SW_SHOWNOACTIVATE);
  }
  if (activate) SetForegroundWindow(hwnd_);
  return true;
}

// Each control gets id kFirstId plus its QueueControl number and the stock GUI font. controls_ is
// filled in table order, which Control relies on.
void QueueWindow::CreateControls() {
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  controls_.clear();
  for (const ControlRow& row : kControls) {
    HWND control = CreateWindowExW(
        0, row.cls, ToWide(row.text).c_str(), WS_CHILD | WS_VISIBLE | row.style, 0, 0, 0, 0,
        hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstId + static_cast<int>(row.control))),
        GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    controls_.push_back(control);
  }
  SetWindowTextW(Control(QueueControl::kTemplate), WideOfUtf8(nameTemplate_).c_str());
  // A limit of 0 lifts the edit's default text limit, so long templates are not cut.
  SendMessageW(Control(QueueControl::kTemplate), EM_SETLIMITTEXT, 0, 0);
  const std::pair<QueueControl, bool> boxes[] = {{QueueControl::kLyrics, lyrics_},
                                                 {QueueControl::kTags, tags_},
                                                 {QueueControl::kWatchClipboard, watchClipboard_}};
  for (const auto& [box, checked] : boxes) {
    SendMessageW(Control(box), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  // Shows a message that may have been set before the window existed, such as the constructor's
  // note about unfinished songs.
  SetWindowTextW(Control(QueueControl::kMessage), message_.c_str());
  SetWindowTextW(Control(QueueControl::kFolder), WidePath(folder_).c_str());

  HWND list = Control(QueueControl::kList);
  // LVS_EX_INFOTIP makes the list ask for tips through LVN_GETINFOTIPW, which OnNotify answers
  // with TipText.
  const DWORD extended = LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_INFOTIP;
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, extended, extended);
  for (int i = 0; i < kColumns; ++i) {
    const std::wstring title = ToWide(kColumnRows[i].title);
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
    column.fmt = kColumnRows[i].format;
    column.cx = kColumnRows[i].width;
    column.pszText = const_cast<wchar_t*>(title.c_str());
    column.iSubItem = i;
    SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
  }
  // With the watch already on, WatchClipboard only registers the listener and notes the current
  // text; it saves nothing.
  if (watchClipboard_) WatchClipboard(true);
}

void QueueWindow::Layout() {
  // Called by WM_SIZE, which can arrive during CreateWindowExW before any control exists.
  if (controls_.empty()) return;
  RECT client;
  GetClientRect(hwnd_, &client);
  const int width = client.right - 2 * kMargin;
  // The list takes the height the fixed rows leave.
  int fixed = 2 * kMargin + (kRows - 1) * kGap;
  for (int height : kRowHeight) fixed += height;
  int top[kRows];
  int heights[kRows];
  int y = kMargin;
  for (int r = 0; r < kRows; ++r) {
    // The list never gets under 40 pixels, even when the window is shorter than the fixed rows
    // need.
    heights[r] = r == kListRow ? std::max(40, static_cast<int>(client.bottom) - fixed) : kRowHeight[r];
    top[r] = y;
    y += heights[r] + kGap;
  }
  for (int r = 0; r < kRows; ++r) {
    int used = 0;
    int stretchers = 0;
    for (const ControlRow& c : kControls) {
      if (c.row != r) continue;
      // For a client 620 wide (width 604), the naming row adds 52, then 0+6, 52+6, 80+6 and 92+6
      // to use 300. The rest, 304, goes to the template edit, and the row ends exactly at 604.
      used += c.width + (used > 0 || stretchers > 0 ? kGap : 0);
      if (c.width == 0) ++stretchers;
    }
    const int rest = std::max(0, width - used);
    int x = kMargin;
    for (const ControlRow& c : kControls) {
      if (c.row != r) continue;
      // Several stretching controls in one row would share the rest equally; max(1, …) guards rows
      // without any.
      const int w = c.width > 0 ? c.width : rest / std::max(1, stretchers);
      MoveWindow(Control(c.control), x, top[r], w, heights[r], TRUE);
      x += w + kGap;
    }
  }
  // The song's column takes the width that the others leave.
  HWND list = Control(QueueControl::kList);
  RECT inside;
  GetClientRect(list, &inside);
  int others = 0;
  for (int i = 0; i < kColumns; ++i) {
    if (i != kSongColumn) others += kColumnRows[i].width;
  }
  // List width minus the other columns' 410 and a vertical scrollbar's width, with at least 120,
  // so the list need not scroll sideways.
  const int song = std::max(120, static_cast<int>(inside.right) - others - GetSystemMetrics(SM_CXVSCROLL));
  SendMessageW(list, LVM_SETCOLUMNWIDTH, kSongColumn, song);
}

LRESULT QueueWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SIZE:
      Layout();
      return 0;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      // Below 540×320 the fixed rows and buttons would overlap.
      limits->ptMinTrackSize = {540, 320};
      return 0;
    }
    case WM_TIMER:
      // Timer ticks may read only the visible rows of a long list; Refresh passes true instead.
      if (wparam == kRefreshTimer) ReadQueue(false);
      return 0;
    case WM_COMMAND:
      OnCommand(LOWORD(wparam), HIWORD(wparam));
      return 0;
    case WM_NOTIFY:
      return OnNotify(reinterpret_cast<NMHDR*>(lparam));
    case WM_CLIPBOARDUPDATE:
      ClipboardChanged();
      return 0;
    case WM_ACTIVATE:
      // The control that had the keyboard gets it back; at first the list.
      if (LOWORD(wparam) == WA_INACTIVE) {
        // Remembers the focused control on deactivation, so that it gets the keyboard back when
        // the window is activated again.
        if (HWND focus = GetFocus(); focus != nullptr && IsChild(hwnd_, focus)) focus_ = focus;
        return 0;
      }
      // A nonzero high word means the window is minimised, and focus is left alone.
      if (HIWORD(wparam) != 0) return 0;  // minimized
      // A remembered control that has since been disabled is skipped for the list.
      SetFocus(focus_ != nullptr && IsWindowEnabled(focus_) ? focus_ : Control(QueueControl::kList));
      return 0;
    case WM_CLOSE:
      // OnClose may refuse after its question, and the window then stays.
      if (OnClose()) DestroyWindow(hwnd_);
      return 0;
    case WM_DESTROY:
      KillTimer(hwnd_, kRefreshTimer);
      if (dropTarget_) RevokeDragDrop(hwnd_);
      dropTarget_ = false;
      // Removed only when it was registered; watchClipboard_ still says so at this point.
      if (watchClipboard_) RemoveClipboardFormatListener(hwnd_);
      return 0;
    default:
      // A registered message has a value known only at run time, so it cannot be a case label.
      if (message == kDroppedMessage) {
        AddText(TakeDroppedText(lparam));
        return 0;
      }
      return DefWindowProcW(hwnd_, message, wparam, lparam);
  }
}

void QueueWindow::OnCommand(int id, int code) {
  // Enter, as the dialog keys send it: a focused button is pressed, as Space does;
  // elsewhere (the template) the choices are taken.
  if (id == IDOK) {
    HWND focus = GetFocus();
    wchar_t cls[16] = {};
    if (focus != nullptr && IsChild(hwnd_, focus) && GetClassNameW(focus, cls, 16) > 0 &&
        lstrcmpiW(cls, L"Button") == 0) {
      SendMessageW(focus, BM_CLICK, 0, 0);
      return;
    }
    return ApplyChoices();
  }
  // Ids outside the table (such as IDCANCEL) are ignored.
  if (id < kFirstId || static_cast<std::size_t>(id - kFirstId) >= std::size(kControls)) return;
  const auto control = static_cast<QueueControl>(id - kFirstId);
  if (control == QueueControl::kTemplate) {
    // The template is taken when its edit loses the focus, not at each keystroke.
    if (code == EN_KILLFOCUS) ApplyChoices();
    return;
  }
  if (code != BN_CLICKED) return;
  switch (control) {
    case QueueControl::kFolderButton: return ChooseFolder();
    case QueueControl::kLyrics:
    case QueueControl::kTags: return ApplyChoices();
    case QueueControl::kWatchClipboard:
      // The box has already toggled itself, so its new state says whether to watch.
      return WatchClipboard(SendMessageW(Control(control), BM_GETCHECK, 0, 0) == BST_CHECKED);
    case QueueControl::kPause: return TogglePause();
    case QueueControl::kCancel: return CancelChosen();
    case QueueControl::kRetry: return RetryFailed();
    case QueueControl::kOpenFolder: return OpenFolder();
    case QueueControl::kCopyFailed: return CopyFailedAddresses();
    default: return;
  }
}

LRESULT QueueWindow::OnNotify(NMHDR* header) {
  if (header->hwndFrom != Control(QueueControl::kList)) return 0;
  if (header->code == LVN_GETDISPINFOW) {
    auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
    const int row = info->item.iItem;
    // Only text is supplied, and only for rows within items_; other requests leave the buffer as
    // the list gave it.
    if ((info->item.mask & LVIF_TEXT) && row >= 0 && row < static_cast<int>(items_.size())) {
      CopyInto(CellText(items_[static_cast<std::size_t>(row)], info->item.iSubItem),
               info->item.pszText, info->item.cchTextMax);
    }
    return 0;
  }
  if (header->code == LVN_GETINFOTIPW) {
    auto* tip = reinterpret_cast<NMLVGETINFOTIPW*>(header);
    if (tip->iItem >= 0 && tip->iItem < static_cast<int>(items_.size())) {
      CopyInto(TipText(items_[static_cast<std::size_t>(tip->iItem)]), tip->pszText, tip->cchTextMax);
    }
    return 0;
  }
  return 0;
}

// GBK words are widened here; the wide overload also keeps the line in message_ for a window made
// later.
void QueueWindow::SetMessage(const Text& gbk) { SetMessage(ToWide(gbk)); }

void QueueWindow::SetMessage(const std::wstring& line) {
  message_ = line;
  if (HWND control = Control(QueueControl::kMessage)) SetWindowTextW(control, line.c_str());
}

// A folder set this way is used but not saved as the remembered folder.
void QueueWindow::UseFolder(const std::string& folder) {
  folder_ = folder;
  rememberFolder_ = false;
  ApplyChoices(false);
}

void QueueWindow::ApplyChoices(bool remember) {
  // The controls are read only when the window exists; otherwise the fields as they stand are
  // used.
  if (HWND edit = Control(QueueControl::kTemplate)) {
    std::wstring typed(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
    typed.resize(static_cast<std::size_t>(GetWindowTextW(edit, typed.data(), static_cast<int>(typed.size()))));
    nameTemplate_ = Utf8OfWide(typed);
    lyrics_ = SendMessageW(Control(QueueControl::kLyrics), BM_GETCHECK, 0, 0) == BST_CHECKED;
    tags_ = SendMessageW(Control(QueueControl::kTags), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  SongQueueOptions options = queue_->Options();
  const std::string problem = CheckNameTemplate(nameTemplate_);
  // An unusable template is reported, and the queue keeps its last valid template since options
  // starts from the queue's own.
  if (!problem.empty()) {
    // Songs go on with the last template that worked.
    SetMessage(ConcatText({"文件名模板不可用："_gbk, NameTemplateProblemWords(problem)}));
  } else {
    options.nameTemplate = nameTemplate_;
  }
  options.directory = folder_;
  options.lyrics = lyrics_;
  options.tags = tags_;
  queue_->SetOptions(options);
  if (HWND line = Control(QueueControl::kFolder)) SetWindowTextW(line, WidePath(folder_).c_str());
  if (remember) SaveChoices();
}

void QueueWindow::SaveChoices() const {
  // Starts from the file's contents, so a folder given through UseFolder does not overwrite the
  // remembered one.
  const Choices saved = LoadChoices(options_.settingsFolder);
  Choices choices = saved;
  if (rememberFolder_) choices.folder = folder_;
  const std::string nameTemplate = queue_->Options().nameTemplate;
  // The template saved is the queue's, the last valid one, not whatever is typed in the edit.
  if (!nameTemplate.empty()) choices.nameTemplate = nameTemplate;
  choices.lyrics = lyrics_;
  choices.tags = tags_;
  choices.watchClipboard = watchClipboard_;
  // No file is written when nothing changed.
  if (choices == saved) return;
  StoreChoices(options_.settingsFolder, choices);
}

void QueueWindow::ChooseFolder() {
  const std::wstring title = ToWide("歌曲保存到哪个文件夹？"_gbk);
  const std::wstring start = WideOfUtf8(folder_);
  BROWSEINFOW browse = {};
  browse.hwndOwner = hwnd_;
  browse.lpszTitle = title.c_str();
  browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  browse.lpfn = StartBrowsingAt;
  // Read by StartBrowsingAt, so the dialog opens at the current folder; start must outlive the
  // dialog, which it does.
  browse.lParam = reinterpret_cast<LPARAM>(start.c_str());
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
  if (chosen == nullptr) return;
  // MAX_PATH * 4 units leave room for paths longer than MAX_PATH.
  std::wstring path(MAX_PATH * 4, L'\0');  // SHGetPathFromIDListEx's buffer is counted
  const bool got = SHGetPathFromIDListEx(chosen, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT);
  CoTaskMemFree(chosen);
  // A chosen item without a file-system path changes nothing.
  if (!got) return;
  path.resize(wcslen(path.c_str()));
  folder_ = Utf8OfWide(path);
  // A folder picked by hand is remembered across runs.
  rememberFolder_ = true;
  ApplyChoices();
}

void QueueWindow::OpenFolder() {
  if (options_.openFolder) return options_.openFolder(folder_);
  ShellExecuteW(hwnd_, L"open", WideOfUtf8(folder_).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// Returns how many songs were new to the queue and opens the window if it is closed, so the
// message is seen.
int QueueWindow::AddText(std::string_view utf8) {
  const SongAddresses found = ExtractSongAddresses(utf8);
  std::string others;
  if (found.others > 0) {
    others = "另有 "_gbk + Number(found.others) + " 个地址不是 "_gbk + SiteDomain() +
             " 的歌曲页面，已略过"_gbk;
  }
  if (hwnd_ == nullptr) Show();
  if (found.addresses.empty()) {
    SetMessage(Text("没有找到歌曲地址（形如 http://yc."_gbk + SiteDomain() + "/12345.html）"_gbk +
                    (others.empty() ? "" : "；"_gbk + others)));
    return 0;
  }
  const int added = queue_->Add(found.addresses);
  // Counts addresses offered twice in the text plus those already in the queue. For five addresses
  // with one repeat, found.addresses holds 4 and duplicates is 1; if one was queued, added is 3
  // and repeated is 2.
  const int repeated = static_cast<int>(found.addresses.size()) - added + found.duplicates;
  std::string line = "加入 "_gbk + Number(added) + " 首"_gbk;
  if (repeated > 0) line += "（"_gbk + Number(repeated) + " 个重复的地址只算一次）"_gbk;
  if (!others.empty()) line += "；"_gbk + others;
  SetMessage(Text(line));
  // Only new songs start or resume the queue; text holding only known songs leaves a pause in
  // place.
  if (added > 0) StartOrResume();
  Refresh();
  return added;
}

void QueueWindow::ShowStartError(const std::string& error) {
  // The folder's problem in words, the folder as it is.
  SetMessage(Wide(ConcatText({"无法开始下载："_gbk, SongFailureWords(error), "："_gbk}).Str()) +
             WidePath(folder_));
}

void QueueWindow::StartOrResume() {
  // Applied first, so the queue starts with the current folder and template even if they were
  // never confirmed.
  ApplyChoices();
  std::string error;
  if (!queue_->Start(&error)) {
    ShowStartError(error);
    // A failed start counts as a pause, so the button offers "继续" again.
    pausedByUser_ = true;
    return;
  }
  pausedByUser_ = false;
  // Lets the full-disk message show again if the disk fills once more.
  fullDiskShown_ = false;
  queue_->Resume();
  Refresh();
}

void QueueWindow::TogglePause() {
  // Either the queue's own pause or the user's counts, so "继续" always resumes.
  if (queue_->Paused() || pausedByUser_) {
    StartOrResume();
  } else {
    pausedByUser_ = true;
    queue_->PauseAll();
    SetMessage("已暂停：下载到一半的歌曲留作 .part，按“继续”接着下载"_gbk);
  }
  Refresh();
}

void QueueWindow::CancelChosen() {
  HWND list = Control(QueueControl::kList);
  std::vector<int> chosen;
  // Starting at −1 finds the first selected row; the loop ends when no more are found.
  for (int row = -1; (row = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, row, LVNI_SELECTED))) >= 0;) {
    // Rows are mapped to song numbers through items_, the rows as currently shown.
    if (row < static_cast<int>(items_.size())) chosen.push_back(items_[static_cast<std::size_t>(row)].number);
  }
  if (chosen.empty()) {
    // With nothing selected, the button cancels every song.
    queue_->CancelAll();
  } else {
    for (int number : chosen) queue_->Cancel(number);
  }
  Refresh();
}

void QueueWindow::RetryFailed() {
  // Resumes only when some song was put back to wait.
  if (queue_->RetryFailed() > 0) StartOrResume();
  Refresh();
}

void QueueWindow::CopyFailedAddresses() {
  std::string lines;
  int count = 0;
  // Reads the displayed snapshot, so a failure since the last refresh is not included.
  for (const SongQueueItem& item : items_) {
    if (item.state != SongState::kFailed) continue;
    lines += item.address + "\r\n";
    ++count;
  }
  if (count == 0) {
    SetMessage("没有失败的歌曲"_gbk);
    return;
  }
  // Set before writing, so the clipboard watch sees this text as its own and does not add it back.
  lastClipboard_ = lines;  // not added back by the clipboard watch
  SetClipboardText(Text(lines));  // addresses are ASCII: the same bytes in GBK
  SetMessage(Text("已复制 "_gbk + Number(count) + " 个失败的地址"_gbk));
}

void QueueWindow::WatchClipboard(bool on) {
  if (hwnd_ != nullptr) {
    if (on) {
      // Recording the current text first means only what is copied from now on gets added.
      lastClipboard_ = ClipboardUtf8(hwnd_);  // only what is copied from now on
      AddClipboardFormatListener(hwnd_);
    } else if (watchClipboard_) {
      RemoveClipboardFormatListener(hwnd_);
    }
  }
  // Saved only on a change; CreateControls turning on a watch loaded from the file writes nothing.
  if (watchClipboard_ != on) {
    watchClipboard_ = on;
    SaveChoices();
  }
}

void QueueWindow::ClipboardChanged() {
  if (!watchClipboard_) return;
  const std::string text = ClipboardUtf8(hwnd_);
  // The same text announced twice, or the window's own copy, is skipped.
  if (text.empty() || text == lastClipboard_) return;
  lastClipboard_ = text;
  // Clipboard text without song addresses is ignored without a message.
  if (!ExtractSongAddresses(text).addresses.empty()) AddText(text);
}

void QueueWindow::Refresh() { ReadQueue(true); }

void QueueWindow::ReadQueue(bool whole) {
  if (hwnd_ == nullptr) return;
  HWND list = Control(QueueControl::kList);
  // The revision first: a change made while the snapshot is taken shows at the next tick.
  const std::uint64_t revision = queue_->Revision();
  // The visible rows, plus one for a row cut off at the bottom.
  const int first = std::max(0, static_cast<int>(SendMessageW(list, LVM_GETTOPINDEX, 0, 0)));
  const int inView = static_cast<int>(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0)) + 1;
  int firstChanged = -1;
  int lastChanged = -1;
  const auto changed = [&firstChanged, &lastChanged](int row) {
    if (firstChanged < 0) firstChanged = row;
    lastChanged = row;
  };
  const ULONGLONG now = GetTickCount64();
  const int before = static_cast<int>(items_.size());
  if (revision == shownRevision_) {
    // Nothing moved.
  } else if (!whole && before >= kRowsReadInView && queue_->Size() == before &&
             now - wholeReadAt_ < kWholeReadMillis) {
    // A long list: the rows in view now, the rest (and the summary's counts) with the
    // next whole snapshot; copying 10,000 songs ten times a second would hold up the
    // window. The revision stays, so the whole snapshot is still due.
    for (int row = first; row < std::min(before, first + inView); ++row) {
      SongQueueItem item;
      auto& shown = items_[static_cast<std::size_t>(row)];
      // Each visible row is fetched by its song number, and is replaced and redrawn only when its
      // revision differs.
      if (queue_->Item(shown.number, &item) && item.revision != shown.revision) {
        shown = std::move(item);
        changed(row);
      }
    }
  } else {
    std::vector<SongQueueItem> items = queue_->Snapshot();
    const int after = static_cast<int>(items.size());
    // Only the rows in view that changed are drawn again.
    for (int row = first; row < std::min(after, first + inView); ++row) {
      const auto at = static_cast<std::size_t>(row);
      // Rows beyond the old count are new and drawn in any case.
      if (row >= before || items_[at].revision != items[at].revision) changed(row);
    }
    items_ = std::move(items);
    shownRevision_ = revision;
    wholeReadAt_ = now;
    if (after != before) {
      // The count changes without repainting the whole list or scrolling it.
      SendMessageW(list, LVM_SETITEMCOUNT, after, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
    }
  }
  // One redraw covers first to last changed, including unchanged rows between them.
  if (firstChanged >= 0) SendMessageW(list, LVM_REDRAWITEMS, firstChanged, lastChanged);
  const SongQueueCounts counts = CountSongs(items_);
  // Written only when different, so the static lines and button do not flicker ten times a second.
  const auto setText = [](HWND control, const Text& text) {
    if (!(ReadWindowText(control) == text)) WriteWindowText(control, text);
  };
  setText(Control(QueueControl::kSummary), SummaryText(counts));
  const bool paused = queue_->Paused() || pausedByUser_;
  setText(Control(QueueControl::kPause), paused ? "继续"_gbk : "暂停全部"_gbk);
  // Pause and cancel apply only while songs wait or run; retry needs failed or cancelled songs;
  // copying needs failures.
  EnableWindow(Control(QueueControl::kPause), counts.waiting + counts.running > 0);
  EnableWindow(Control(QueueControl::kCancel), counts.waiting + counts.running > 0);
  EnableWindow(Control(QueueControl::kRetry), counts.failed + counts.cancelled > 0);
  EnableWindow(Control(QueueControl::kCopyFailed), counts.failed > 0);
  // A button that went grey under the keyboard hands it to the list, not to nobody.
  if (HWND focus = GetFocus(); focus != nullptr && IsChild(hwnd_, focus) && !IsWindowEnabled(focus)) {
    SetFocus(list);
  }
  // Shown once per full-disk pause; StartOrResume clears fullDiskShown_. Setting pausedByUser_
  // makes the button offer "继续".
  if (queue_->PausedForFullDisk() && !fullDiskShown_) {
    fullDiskShown_ = true;
    pausedByUser_ = true;
    SetMessage("磁盘已满，列表已暂停。已保存的歌曲都在，下载到一半的留作 .part；"
               "腾出空间后按“重试失败的”接着下载"_gbk);
  }
}

bool QueueWindow::OnClose() {
  const SongQueueCounts counts = CountSongs(queue_->Snapshot());
  // Asks only when songs are running, or waiting in a queue that is not paused; a paused list
  // closes without asking.
  if (counts.running > 0 || (counts.waiting > 0 && !queue_->Paused() && !pausedByUser_)) {
    const std::string question =
        Number(counts.running + counts.waiting) +
        " 首还没有下载完。关闭后下载到一半的歌曲留作 .part，下次打开程序时按“继续”接着下载。\n"
        "要关闭吗？"_gbk;
    if (MessageBoxW(hwnd_, ToWide(Text(question)).c_str(), ToWide(kCaption).c_str(),
                    MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
      return false;
    }
  }
  queue_->PauseAll();
  pausedByUser_ = true;
  SetMessage("已暂停：下载到一半的歌曲留作 .part，按“继续”接着下载"_gbk);
  std::string ignored;
  // The list is saved even on error, so the next run can offer the unfinished songs; the window
  // closes either way.
  queue_->SaveList(&ignored);
  return true;
}

// ---- The main window's paste and drop -------------------------------------------------

namespace {

// Shared by both subclass procedures through their data pointer. It is created by
// AttachBatchDownload and deleted at the main window's WM_NCDESTROY.
struct BatchOffer {
  HWND main;
  HWND address;
  std::function<QueueWindow*()> queue;
  bool dropTarget = false;
};

// One id serves both subclasses; they are told apart by their procedure.
constexpr UINT_PTR kSubclassId = 1;

// Asks whether the songs go to the queue window; 是 sends them there.
void Offer(BatchOffer* offer, const SongAddresses& found, const std::string& text) {
  // The count is computed once for both the question and the caption.
  const std::string count = Number(static_cast<std::int64_t>(found.addresses.size()));
  std::string note = "找到 "_gbk + count + " 个歌曲地址"_gbk;
  if (found.duplicates > 0) note += "（另有 "_gbk + Number(found.duplicates) + " 个重复）"_gbk;
  if (found.others > 0) note += "，"_gbk + Number(found.others) + " 个其他地址不下载"_gbk;
  note += "。\n\n按“是”在批量下载窗口中下载这 "_gbk + count + " 首。"_gbk;
  const std::string caption = "批量下载 "_gbk + count + " 首"_gbk;
  if (MessageBoxW(offer->main, ToWide(Text(note)).c_str(), ToWide(Text(caption)).c_str(),
                  MB_YESNO | MB_ICONQUESTION) != IDYES) {
    return;
  }
  // The callback may give no window, and the songs are then dropped after the "是".
  if (QueueWindow* queue = offer->queue()) {
    queue->AddText(text);
    queue->Show();
  }
}

// Two or more song addresses are offered, one goes into the field (`replaceOne`) or is
// left to the caller. True when the text was used up.
bool TakeText(BatchOffer* offer, const std::string& text, bool replaceOne) {
  const SongAddresses found = ExtractSongAddresses(text);
  // A pasted single address returns false, so the edit pastes it normally. A dropped one replaces
  // the field's text.
  if (found.addresses.empty() || (found.addresses.size() == 1 && !replaceOne)) return false;
  // The first address goes into the field in every case that uses the text, before any question.
  WriteWindowText(offer->address, Text(found.addresses.front()));
  if (found.addresses.size() >= 2) Offer(offer, found, text);
  return true;
}

LRESULT CALLBACK AddressProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                             DWORD_PTR data) {
  auto* offer = reinterpret_cast<BatchOffer*>(data);
  // A used-up paste is swallowed; any other paste falls through to the edit's own handling.
  if (message == WM_PASTE && TakeText(offer, ClipboardUtf8(hwnd), false)) return 0;
  // The subclass is removed as the edit goes, as SetWindowSubclass requires.
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, AddressProc, id);
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                          DWORD_PTR data) {
  auto* offer = reinterpret_cast<BatchOffer*>(data);
  if (message == kDroppedMessage) {
    // The main window's drop passes replaceOne, so even one address replaces the field's text.
    TakeText(offer, TakeDroppedText(lparam), true);
    return 0;
  }
  // The drop target is revoked while the window still exists, and only if it was registered.
  if (message == WM_DESTROY && offer->dropTarget) RevokeDragDrop(hwnd);
  if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(hwnd, MainProc, id);
    // The main window's subclass owns the shared data and frees it as the window goes.
    delete offer;
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

}  // namespace

void AttachBatchDownload(HWND main, HWND address, std::function<QueueWindow*()> queue) {
  auto* offer = new BatchOffer{main, address, std::move(queue)};
  SetWindowSubclass(address, AddressProc, kSubclassId, reinterpret_cast<DWORD_PTR>(offer));
  SetWindowSubclass(main, MainProc, kSubclassId, reinterpret_cast<DWORD_PTR>(offer));
  // Registering can fail without OLE on this thread; then paste still works and drops are refused.
  offer->dropTarget = AcceptDroppedText(main);
}

}  // namespace lumivo
