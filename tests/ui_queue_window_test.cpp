// The Windows queue window against the demo site, driven through its messages: many
// addresses pasted into the main window's address field become a list, which runs to
// the end; a failed song is retried; a waiting song is cancelled; a window closed
// mid-list leaves its songs as .part, and the next one shows them and resumes them with
// 继续; the choices and the clipboard watch are remembered; bad input is named.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <ole2.h>
#include <shlobj.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "download/song_queue.h"
#include "lumivo_config.h"
#include "text/codepage.h"
#include "text/encoding.h"
#include "text/gbk_literal.h"
#include "ui/win32/described_window.h"
#include "ui/win32/platform.h"
#include "ui/win32/program_windows.h"
#include "ui/win32/queue_window.h"
#include "ui/win32/wide_text.h"
#include "ui/win32/com_ptr.h"
#include "ui/window_description.h"
#include "ui_gui_support.h"

namespace lumivo {
namespace {

using namespace literals;
namespace fs = std::filesystem;

// GBK shown readably when an expectation fails.
std::string Utf8(const std::string& gbk) { return GbkToUtf8(Text(gbk)); }

std::string Address(const char* category, const char* number) {
  return std::string("http://") + category + "." + config::kSiteDomain + "/" + number + ".html";
}

// The demo site's seven songs.
const std::vector<std::string> kSongs = {
    Address("yc", "10010001"), Address("yc", "10010002"), Address("yc", "10010003"),
    Address("fc", "12915587"), Address("fc", "12915588"), Address("bz", "20020001"),
    Address("bz", "20020002")};

// Each answer waits, so that songs are still waiting or running when a test acts; the
// third song's file is missing from both its addresses once.
gui_test::DemoSite& Site() {
  static gui_test::DemoSite site(LUMIVO_DEMO_SITE_EXE, L" --delay-ms 150 --fail-song yc/10010003=404x2");
  return site;
}

using gui_test::PumpUntil;

void PumpFor(int millis) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(millis);
  PumpUntil([end] { return GetTickCount64() >= end; });
}

// A folder of its own under the temporary folder, removed with everything in it.
class ScratchFolder {
 public:
  explicit ScratchFolder(const wchar_t* name) {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    path_ = fs::path(temp) / (std::wstring(L"lumivo-queue-") + name + L"-" +
                             std::to_wstring(GetCurrentProcessId()));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }
  std::string Utf8Path() const {
    const std::wstring wide = path_.wstring();
    return WideToMultiByte(65001, std::u16string(wide.begin(), wide.end()));
  }
  int Count(const wchar_t* extension) const {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(path_)) n += entry.path().extension() == extension;
    return n;
  }

 private:
  fs::path path_;
};

// Answers the message box of this process with `caption` from a thread of its own, as
// a user would, and keeps what it said.
class BoxAnswer {
 public:
  BoxAnswer(const std::string& gbkCaption, int button) {
    thread_ = std::thread([this, caption = ToWide(Text(gbkCaption)), button] {
      HWND box = gui_test::WaitForWindow([&caption] {
        HWND w = gui_test::FindProcessWindow(GetCurrentProcessId(), L"#32770", caption.c_str());
        return w != nullptr && IsWindowVisible(w) ? w : nullptr;  // its text is in by then
      });
      if (box == nullptr) return;
      text_ = GbkToUtf8(FromWide(gui_test::StaticTexts(box)));
      seen_ = true;
      PostMessageW(box, WM_COMMAND, button, 0);
    });
  }
  ~BoxAnswer() { Join(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  bool Seen() {
    Join();
    return seen_;
  }
  const std::string& TextShown() {
    Join();
    return text_;
  }

 private:
  std::thread thread_;
  bool seen_ = false;
  std::string text_;  // UTF-8
};

bool AllFinished(SongQueue& queue) {
  const SongQueueCounts counts = CountSongs(queue.Snapshot());
  return counts.waiting == 0 && counts.running == 0;
}

std::string TextOf(HWND window) { return ReadWindowText(window).Str(); }

// A cell of the ListView as it draws it, in UTF-8.
std::string Cell(HWND list, int row, int column) {
  wchar_t buffer[512] = {};
  LVITEMW item = {};
  item.iSubItem = column;
  item.pszText = buffer;
  item.cchTextMax = 512;
  SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
  const std::wstring text = buffer;
  return WideToMultiByte(65001, std::u16string(text.begin(), text.end()));
}

void Click(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }

// Ctrl+V as the keyboard sends it to the field: the key goes through the program's
// key handling and TranslateMessage, and the edit pastes.
void PressCtrlV(HWND field) {
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  PostMessageW(field, WM_KEYDOWN, 'V', 1);
  PostMessageW(field, WM_KEYUP, 'V', 0xC0000001);
  PumpUntil([] { return true; });
  keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);
}

class QueueWindowTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_GT(Site().Port(), 0) << "the demo site did not start"; }
  void TearDown() override {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  QueueWindowOptions Options(const ScratchFolder& settings) {
    QueueWindowOptions options;
    options.connectTo = ConnectTo{"127.0.0.1", Site().Port()};
    options.rate = 0;
    options.settingsFolder = settings.Utf8Path();
    options.openFolder = [this](const std::string& folder) { opened_.push_back(folder); };
    return options;
  }

  std::vector<std::string> opened_;
};

// Ctrl+V of a post with seven song addresses (one twice) and another site's address
// offers 批量下载 7 首; 是 runs them in the queue window. The missing song fails with its
// reason and is retried; its address can be copied first.
TEST_F(QueueWindowTest, PastedAddressesRunAndAFailedSongIsRetried) {
  ScratchFolder settings(L"paste-settings");
  ScratchFolder folder(L"paste-songs");
  QueueWindow queue(Options(settings));
  queue.UseFolder(folder.Utf8Path());
  AnalysisSession session;
  MainWindowOptions mainOptions;
  mainOptions.session = &session;
  MainWindow window(std::move(mainOptions));
  ASSERT_TRUE(LoadWindow(&window, false));
  HWND field = window.Control(control_names::kAddress);
  AttachBatchDownload(window.Handle(), field, [&queue] { return &queue; });

  std::string post = "好歌推荐：\r\n"_gbk;
  for (const std::string& song : kSongs) post += song + "，"_gbk;
  post += kSongs.front() + " http://example.com/not-a-song.html";
  SetClipboardText(Text(post));
  BoxAnswer offer("批量下载 7 首"_gbk, IDYES);
  PressCtrlV(field);
  ASSERT_TRUE(PumpUntil([&queue] { return queue.Handle() != nullptr; }));
  ASSERT_TRUE(offer.Seen());
  EXPECT_NE(offer.TextShown().find("找到 7 个歌曲地址（另有 1 个重复），1 个其他地址不下载"),
            std::string::npos)
      << offer.TextShown();
  EXPECT_EQ(TextOf(field), kSongs.front());
  EXPECT_TRUE(IsWindowVisible(queue.Handle()));
  EXPECT_EQ(queue.Queue().Size(), 7);

  ASSERT_TRUE(PumpUntil([&queue] { return AllFinished(queue.Queue()); }));
  queue.Refresh();
  EXPECT_EQ(Utf8(TextOf(queue.Control(QueueControl::kSummary))), "7 首：完成 6，已有 0，失败 1");
  HWND list = queue.Control(QueueControl::kList);
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 7);
  EXPECT_EQ(Cell(list, 2, 2), "失败：服务器返回 404");
  // A name that GBK cannot write keeps its letters, as its file does.
  EXPECT_EQ(Cell(list, 2, 1), "韩星 - 星河 사랑");
  EXPECT_EQ(Cell(list, 0, 0), "1");
  EXPECT_EQ(Cell(list, 0, 3), "100%");
  // The row names the song once its page is read.
  EXPECT_NE(Cell(list, 0, 1).rfind("http", 0), 0u) << Cell(list, 0, 1);
  // The main window stays usable meanwhile: its field took the first address.
  EXPECT_TRUE(IsWindowEnabled(field));

  Click(queue.Control(QueueControl::kCopyFailed));
  EXPECT_EQ(gui_test::ReadClipboard().unicode, ToWide(Text(kSongs[2] + "\r\n")));
  Click(queue.Control(QueueControl::kOpenFolder));
  EXPECT_EQ(opened_, std::vector<std::string>{folder.Utf8Path()});
  // Enter on the focused button presses it too.
  SetFocus(queue.Control(QueueControl::kOpenFolder));
  PostMessageW(GetFocus(), WM_KEYDOWN, VK_RETURN, 1);
  PostMessageW(GetFocus(), WM_KEYUP, VK_RETURN, 0xC0000001);
  PumpUntil([] { return true; });
  EXPECT_EQ(opened_.size(), 2u);
  ASSERT_TRUE(IsWindowEnabled(queue.Control(QueueControl::kRetry)));
  Click(queue.Control(QueueControl::kRetry));
  ASSERT_TRUE(PumpUntil([&queue] { return AllFinished(queue.Queue()); }));
  queue.Refresh();
  EXPECT_EQ(Utf8(TextOf(queue.Control(QueueControl::kSummary))), "7 首：完成 7，已有 0，失败 0");
  EXPECT_EQ(folder.Count(L".mp3"), 7);
  EXPECT_EQ(folder.Count(L".part"), 0);
}

// A paste of one address, or of text without any, goes into the field as it always did.
TEST_F(QueueWindowTest, PasteOfOneAddressOrNoneIsAnOrdinaryPaste) {
  ScratchFolder settings(L"single-settings");
  QueueWindow queue(Options(settings));
  AnalysisSession session;
  MainWindowOptions mainOptions;
  mainOptions.session = &session;
  MainWindow window(std::move(mainOptions));
  ASSERT_TRUE(LoadWindow(&window, false));
  HWND field = window.Control(control_names::kAddress);
  AttachBatchDownload(window.Handle(), field, [&queue] { return &queue; });
  const std::string cases[] = {kSongs[3], "今天天气不错 http://example.com/a.html"_gbk};
  for (const std::string& text : cases) {
    SCOPED_TRACE(Utf8(text));
    WriteWindowText(field, "");
    SetClipboardText(Text(text));
    PressCtrlV(field);
    PumpFor(200);
    EXPECT_EQ(Utf8(TextOf(field)), Utf8(text));
    EXPECT_EQ(gui_test::FindProcessWindow(GetCurrentProcessId(), L"#32770", nullptr), nullptr);
    EXPECT_EQ(queue.Handle(), nullptr);
  }
}

// A drag that lets go at once, as a user's quick drag does.
class QuickDrop final : public IDropSource {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropSource)) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // The target is entered first; a few rounds later the button is let go.
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD) override {
    if (escape) return DRAGDROP_S_CANCEL;
    return ++rounds_ < 4 ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

 private:
  int rounds_ = 0;
};

// The clipboard's content dragged onto `window` (or a control of it) at the client point
// `at`, raised first,
// through OLE as Explorer or a browser drags. Returns the drop's effect.
DWORD DragClipboardOnto(HWND window, POINT at) {
  ComPtr<IDataObject> data;
  if (FAILED(OleGetClipboard(data.Receive()))) return DROPEFFECT_NONE;
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ClientToScreen(window, &at);
  const HWND hit = WindowFromPoint(at);
  if (hit != window && !IsChild(window, hit)) return DROPEFFECT_SCROLL;  // another window is there
  SetCursorPos(at.x, at.y);
  QuickDrop source;
  DWORD effect = DROPEFFECT_NONE;
  DoDragDrop(data.Get(), &source, DROPEFFECT_COPY, &effect);
  return effect;
}

// Puts files on the clipboard as Explorer copies them (CF_HDROP).
void SetClipboardFiles(const std::vector<std::wstring>& paths) {
  std::wstring names;
  for (const std::wstring& path : paths) names += path + L'\0';
  names += L'\0';
  const std::size_t size = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  auto* files = static_cast<DROPFILES*>(GlobalLock(block));
  files->pFiles = sizeof(DROPFILES);
  files->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(files) + sizeof(DROPFILES), names.data(),
              names.size() * sizeof(wchar_t));
  GlobalUnlock(block);
  OpenClipboard(nullptr);
  EmptyClipboard();
  if (SetClipboardData(CF_HDROP, block) == nullptr) GlobalFree(block);
  CloseClipboard();
}

// Text holding songs, and a .txt file holding them (UTF-16 as Notepad saves it), dropped
// on the main window are offered as a paste is; a drop of one address fills the field.
// Dropped on the queue window, they join the list at once.
TEST_F(QueueWindowTest, DroppedTextAndTextFilesAreOffered) {
  ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
  ScratchFolder settings(L"drop-settings");
  ScratchFolder folder(L"drop-songs");
  {
    QueueWindow queue(Options(settings));
    queue.UseFolder(folder.Utf8Path());
    AnalysisSession session;
    MainWindowOptions mainOptions;
    mainOptions.session = &session;
    MainWindow window(std::move(mainOptions));
    ASSERT_TRUE(LoadWindow(&window, false));
    HWND field = window.Control(control_names::kAddress);
    AttachBatchDownload(window.Handle(), field, [&queue] { return &queue; });
    const POINT free = {3, 128};  // under the address row, beside the mode boxes

    // Notepad's "Unicode": UTF-16 with its byte-order mark.
    const std::wstring fileText = L"\xFEFF" + ToWide(Text(kSongs[3] + "\r\n" + kSongs[4] + "\r\n"));
    const fs::path list = folder.Path() / L"list.txt";
    HANDLE file = CreateFileW(list.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, fileText.data(), static_cast<DWORD>(fileText.size() * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(file);

    struct Case {
      const char* title;
      std::function<void()> put;
      int songsAfter;  // in the list once dropped
      std::string field;
    };
    const Case cases[] = {
        {"text", [] { SetClipboardText(Text(kSongs[0] + "\r\n" + kSongs[1])); }, 2, kSongs[0]},
        {".txt file", [&list] { SetClipboardFiles({list.wstring()}); }, 4, kSongs[3]},
        {"one address", [] { SetClipboardText(Text(kSongs[6])); }, 4, kSongs[6]},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.title);
      c.put();
      std::unique_ptr<BoxAnswer> offer;
      if (c.songsAfter != queue.Queue().Size()) offer = std::make_unique<BoxAnswer>("批量下载 2 首"_gbk, IDYES);
      EXPECT_EQ(DragClipboardOnto(window.Handle(), free), static_cast<DWORD>(DROPEFFECT_COPY));
      EXPECT_TRUE(PumpUntil([&queue, &c] { return queue.Queue().Size() == c.songsAfter; }, 10));
      PumpFor(100);
      if (offer) {
        EXPECT_TRUE(offer->Seen());
      }
      EXPECT_EQ(TextOf(field), c.field);
    }
    // Text without a song address is refused as it is dragged.
    SetClipboardText("今天天气不错"_gbk);
    EXPECT_EQ(DragClipboardOnto(window.Handle(), free), static_cast<DWORD>(DROPEFFECT_NONE));
    SetClipboardText(Text(kSongs[5]));
    // Onto the rows: the list's window passes it to its own.
    EXPECT_EQ(DragClipboardOnto(queue.Handle(), POINT{40, 100}), static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_TRUE(PumpUntil([&queue] { return queue.Queue().Size() == 5; }, 10));
  }
  OleUninitialize();
}

// Text with no song address, a folder that cannot be written, ten thousand addresses:
// each is named whole, and nothing runs that cannot.
TEST_F(QueueWindowTest, BadInputIsNamed) {
  ScratchFolder settings(L"bad-settings");
  ScratchFolder folder(L"bad-songs");
  QueueWindow queue(Options(settings));
  EXPECT_EQ(queue.AddText("http://example.com/a.html 今天天气不错"), 0);
  ASSERT_NE(queue.Handle(), nullptr);
  const std::string message = Utf8(TextOf(queue.Control(QueueControl::kMessage)));
  EXPECT_EQ(message.rfind("没有找到歌曲地址", 0), 0u) << message;
  EXPECT_NE(message.find("另有 1 个地址不是"), std::string::npos) << message;

  // A file where the folder should be.
  const std::string file = folder.Utf8Path() + "\\file";
  CloseHandle(CreateFileW((folder.Path() / L"file").c_str(), GENERIC_WRITE, 0, nullptr,
                          CREATE_ALWAYS, 0, nullptr));
  queue.UseFolder(file);
  std::string lines;
  for (int i = 1; i <= 10000; ++i) {
    lines += "http://yc." + std::string(config::kSiteDomain) + "/" + std::to_string(90000000 + i) +
             ".html\r\nhttp://example.com/" + std::to_string(i) + "\r\n";
  }
  EXPECT_EQ(queue.AddText(lines), 10000);
  const std::string refused = Utf8(TextOf(queue.Control(QueueControl::kMessage)));
  EXPECT_EQ(refused.rfind("无法开始下载：保存位置不是文件夹", 0), 0u) << refused;
  EXPECT_EQ(Utf8(TextOf(queue.Control(QueueControl::kPause))), "继续");
  queue.Refresh();
  EXPECT_EQ(SendMessageW(queue.Control(QueueControl::kList), LVM_GETITEMCOUNT, 0, 0), 10000);
  EXPECT_EQ(Cell(queue.Control(QueueControl::kList), 9999, 2), "等待");
  EXPECT_EQ(Utf8(TextOf(queue.Control(QueueControl::kSummary))), "10000 首：完成 0，已有 0，失败 0");
  PumpFor(300);
  EXPECT_EQ(CountSongs(queue.Queue().Snapshot()).running, 0);
}

// A selected waiting song is cancelled; closing mid-list asks once and leaves the rest
// for the next window, which shows them paused and resumes them with 继续.
TEST_F(QueueWindowTest, CancelledSongStaysAndClosedListResumesInTheNextWindow) {
  ScratchFolder settings(L"close-settings");
  ScratchFolder folder(L"close-songs");
  {
    QueueWindowOptions options = Options(settings);
    options.jobs = 1;
    QueueWindow queue(options);
    queue.UseFolder(folder.Utf8Path());
    std::string all;
    for (const std::string& song : kSongs) all += song + "\n";
    EXPECT_EQ(queue.AddText(all), 7);
    LVITEMW select = {};
    select.stateMask = LVIS_SELECTED;
    select.state = LVIS_SELECTED;
    SendMessageW(queue.Control(QueueControl::kList), LVM_SETITEMSTATE, 6,
                 reinterpret_cast<LPARAM>(&select));
    Click(queue.Control(QueueControl::kCancel));
    SongQueueItem last;
    ASSERT_TRUE(queue.Queue().Item(7, &last));
    EXPECT_EQ(last.state, SongState::kCancelled);
    ASSERT_TRUE(PumpUntil([&queue] { return CountSongs(queue.Queue().Snapshot()).done >= 1; }));
    BoxAnswer question("批量下载"_gbk, IDYES);
    PostMessageW(queue.Handle(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(PumpUntil([&queue] { return queue.Handle() == nullptr; }));
    ASSERT_TRUE(question.Seen());
    EXPECT_NE(question.TextShown().find("首还没有下载完"), std::string::npos) << question.TextShown();
  }
  EXPECT_LT(folder.Count(L".mp3"), 6);

  QueueWindow again(Options(settings));
  again.UseFolder(folder.Utf8Path());
  const SongQueueCounts counts = CountSongs(again.Queue().Snapshot());
  EXPECT_EQ(counts.total, 7);
  EXPECT_EQ(counts.cancelled, 1);
  EXPECT_GE(counts.waiting, 1);
  ASSERT_TRUE(again.Show());
  const std::string message = Utf8(TextOf(again.Control(QueueControl::kMessage)));
  EXPECT_NE(message.find("按“继续”接着下载"), std::string::npos) << message;
  EXPECT_EQ(Utf8(TextOf(again.Control(QueueControl::kPause))), "继续");
  PumpFor(300);  // nothing starts by itself
  EXPECT_EQ(CountSongs(again.Queue().Snapshot()).running, 0);
  Click(again.Control(QueueControl::kPause));
  ASSERT_TRUE(PumpUntil([&again] { return AllFinished(again.Queue()); }));
  again.Refresh();
  EXPECT_EQ(Utf8(TextOf(again.Control(QueueControl::kSummary))),
            "7 首：完成 6，已有 0，失败 0，已取消 1");
  EXPECT_EQ(folder.Count(L".mp3"), 6);
  EXPECT_EQ(folder.Count(L".part"), 0);
}

// The template, lyrics and the clipboard watch are chosen once and found again by the
// next window; with the watch on, copied song addresses join the list.
TEST_F(QueueWindowTest, ChoicesAreRememberedAndTheWatchAddsCopiedSongs) {
  ScratchFolder settings(L"choices-settings");
  ScratchFolder folder(L"choices-songs");
  {
    QueueWindow queue(Options(settings));
    ASSERT_TRUE(queue.Show());
    HWND edit = queue.Control(QueueControl::kTemplate);
    EXPECT_EQ(TextOf(edit), "{name} - {singer}");
    SetFocus(edit);
    WriteWindowText(edit, "{singer}/{name}");
    SetFocus(queue.Control(QueueControl::kList));  // the template is taken as it loses the focus
    Click(queue.Control(QueueControl::kLyrics));
    Click(queue.Control(QueueControl::kWatchClipboard));
    EXPECT_EQ(queue.Queue().Options().nameTemplate, "{singer}/{name}");
    EXPECT_TRUE(queue.Queue().Options().lyrics);
  }
  QueueWindow queue(Options(settings));
  EXPECT_EQ(queue.Queue().Options().nameTemplate, "{singer}/{name}");
  EXPECT_TRUE(queue.Queue().Options().lyrics);
  queue.UseFolder(folder.Utf8Path());
  ASSERT_TRUE(queue.Show());
  EXPECT_EQ(TextOf(queue.Control(QueueControl::kTemplate)), "{singer}/{name}");
  EXPECT_EQ(SendMessageW(queue.Control(QueueControl::kWatchClipboard), BM_GETCHECK, 0, 0), BST_CHECKED);
  SetClipboardText(Text("听听这两首："_gbk + kSongs[0] + " " + kSongs[5]));
  ASSERT_TRUE(PumpUntil([&queue] { return queue.Queue().Size() == 2; }, 10));
  ASSERT_TRUE(PumpUntil([&queue] { return AllFinished(queue.Queue()); }));
  EXPECT_EQ(CountSongs(queue.Queue().Snapshot()).done, 2);
  // A template that cannot work is named; songs keep the last one that does.
  HWND edit = queue.Control(QueueControl::kTemplate);
  SetFocus(edit);
  WriteWindowText(edit, "{nme}");
  SetFocus(queue.Control(QueueControl::kList));
  EXPECT_EQ(Utf8(TextOf(queue.Control(QueueControl::kMessage))),
            "文件名模板不可用：有不认识的字段：{nme}");
  EXPECT_EQ(queue.Queue().Options().nameTemplate, "{singer}/{name}");
}

}  // namespace
}  // namespace lumivo
