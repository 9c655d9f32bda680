// jedata.dll under Wine: its plain exports, the embedded images, the skin file reader,
// and that skinned controls look like the skin but behave exactly like unskinned ones.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "resource_ids.h"
#include "skin_api.h"
#include "skin_file.h"

namespace {

using jedata::Skin;

// Wine maps the Linux root to drive Z:.
std::string HostPath(std::string path) {
  // Only an absolute Unix path gets the drive prefix; a relative one keeps its form and just has
  // its slashes turned. For example, "/tmp/a.she" becomes "Z:\tmp\a.she".
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// These are built once, at static initialisation, from the build's macros. Every test that opens
// the library or the skin file goes through these converted paths.
const std::string kLibraryPath = HostPath(LUMIVO_SKIN_LIBRARY);
const std::string kSkinFilePath = HostPath(LUMIVO_SKIN_FILE);

// A file that cannot be opened gives an empty string, because the iterators over a failed stream
// yield nothing. A missing file therefore shows up as a failed comparison or magic check, not a
// crash.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The null module means the lookup is in the test executable itself. A missing resource and a
// failed lock both come back as an empty string.
std::string Resource(const char* name) {
  HRSRC found = FindResourceA(nullptr, name, MAKEINTRESOURCEA(10) /* RT_RCDATA */);
  if (found == nullptr) return "";
  HGLOBAL loaded = LoadResource(nullptr, found);
  const char* data = static_cast<const char*>(LockResource(loaded));
  return data ? std::string(data, SizeofResource(nullptr, found)) : "";
}

// The temporary directory path ends in a backslash, so the name is appended directly. The caller
// deletes the file when done.
std::string WriteTemp(const std::string& name, const std::string& bytes) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  std::string path = std::string(dir) + name;
  // The unnamed stream is destroyed at the end of this statement, which closes the file, so the
  // bytes are on disk before the path is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// ---- the skin file

int Parse(const std::string& text, Skin* skin) {
  // The length is taken from size(), not from a terminator, so bytes after an embedded NUL still
  // reach the parser.
  return jedata::ParseSkin(reinterpret_cast<const unsigned char*>(text.data()), text.size(), skin);
}

// Two skins count as the same here when their colors and metrics arrays match byte for byte;
// nothing else in Skin is compared.
bool SameSkin(const Skin& a, const Skin& b) {
  return memcmp(a.colors, b.colors, sizeof(a.colors)) == 0 &&
         memcmp(a.metrics, b.metrics, sizeof(a.metrics)) == 0;
}

TEST(SkinFile, GeneratedFileHoldsTheBuiltInLook) {
  // tools/make_skin_file.py and the library's built-in table must agree, so that a
  // missing file changes nothing that a user sees.
  std::string file = ReadFile(kSkinFilePath);
  // The magic is checked first so that a missing or empty file fails clearly here rather than as a
  // parse result.
  ASSERT_EQ(file.compare(0, 4, ".SHE"), 0);
  Skin skin = {};
  ASSERT_EQ(Parse(file, &skin), SKIN_OK);
  EXPECT_TRUE(SameSkin(skin, jedata::BuiltInSkin()));
}

TEST(SkinFile, ReadsValuesAndSkipsUnknownKeys) {
  // The parse starts from the built-in values, so any key absent from the text keeps its built-in
  // value.
  Skin skin = jedata::BuiltInSkin();
  // The text mixes a comment line, a blank line, spaces around the key and the '=', and a CRLF
  // ending. The unrecognised "future.key" line must be skipped, not rejected.
  ASSERT_EQ(Parse(".SHE/1\n; comment\n\n  window.background =#102030 \r\ncorner.radius=7\n"
                  "future.key = anything at all\n",
                  &skin),
            SKIN_OK);
  EXPECT_EQ(skin.colors[jedata::kWindowBackground], RGB(0x10, 0x20, 0x30));
  EXPECT_EQ(skin.metrics[jedata::kCornerRadius], 7);
  // button.face does not appear in the text, so it must still hold the built-in colour.
  EXPECT_EQ(skin.colors[jedata::kButtonFace], jedata::BuiltInSkin().colors[jedata::kButtonFace]);
}

// Every case must fail the whole parse, including the one with a valid line before a bad one. No
// part of a rejected file may be applied.
TEST(SkinFile, RejectsBadFilesWhole) {
  struct Case { const char* why; std::string text; };
  const Case cases[] = {
      {"empty", ""},
      {"wrong magic", ".SHF/1\n"},
      {"magic only", ".SHE"},
      {"newer version", ".SHE/2\nwindow.background=#000000\n"},
      {"no equals sign", ".SHE/1\nwindow.background #000000\n"},
      {"empty key", ".SHE/1\n=#000000\n"},
      {"short colour", ".SHE/1\nwindow.background=#00000\n"},
      {"colour without #", ".SHE/1\nwindow.background=000000\n"},
      {"bad hex digit", ".SHE/1\nwindow.background=#00000G\n"},
      {"metric too large", ".SHE/1\ncorner.radius=17\n"},
      {"negative metric", ".SHE/1\ncheck.size=-1\n"},
      {"metric with unit", ".SHE/1\ncheck.size=13px\n"},
      {"control byte", ".SHE/1\nwindow.background=#000000\x01\n"},
      {"NUL inside", std::string(".SHE/1\nwindow.background=#000000\n\0\n", 30)},
      {"good line then a bad one", ".SHE/1\nwindow.background=#000000\nbutton.face=red\n"},
      {"over 64 KiB", ".SHE/1\n" + std::string(65536, ';')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Each case starts from a fresh built-in skin, so a change left by one case cannot pass
    // unnoticed in the next.
    Skin skin = jedata::BuiltInSkin();
    EXPECT_EQ(Parse(c.text, &skin), SKIN_FILE_MALFORMED);
    // A rejection must leave the output skin exactly as it was passed in.
    EXPECT_TRUE(SameSkin(skin, jedata::BuiltInSkin())) << "a rejected file changed the skin";
  }
}

TEST(SkinFile, TuningChecksItsRanges) {
  // There are nine values, one per int argument of the AdjustFn export type. MakeTuning answers
  // whether all nine are accepted. Each failing row differs from the all-zero row in one slot,
  // just past an edge that an accepted row reaches; in the first slot, for example, 255 is
  // accepted and 256 is not.
  struct Case { int values[9]; bool ok; };
  const Case cases[] = {
      {{210, 0, 0, 3, 0, 0, 0, 0, 0}, true},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
      {{255, -180, -100, 16, 4, 1, 1, 0, 0}, true},
      {{256, 0, 0, 0, 0, 0, 0, 0, 0}, false},
      {{-1, 0, 0, 0, 0, 0, 0, 0, 0}, false},
      {{0, 181, 0, 0, 0, 0, 0, 0, 0}, false},
      {{0, 0, 101, 0, 0, 0, 0, 0, 0}, false},
      {{0, 0, 0, 17, 0, 0, 0, 0, 0}, false},
      {{0, 0, 0, 0, 5, 0, 0, 0, 0}, false},
      {{0, 0, 0, 0, 0, 2, 0, 0, 0}, false},
      {{0, 0, 0, 0, 0, 0, 0, 1, 0}, false},
      {{0, 0, 0, 0, 0, 0, 0, 0, -1}, false},
  };
  for (const Case& c : cases) {
    // The trace prints all nine values, so a failure names the row that caused it.
    SCOPED_TRACE(::testing::PrintToString(std::vector<int>(c.values, c.values + 9)));
    jedata::Tuning tuning;
    EXPECT_EQ(jedata::MakeTuning(c.values, &tuning), c.ok);
  }
}

TEST(SkinFile, HueShiftTurnsTheAccentAndLeavesGreys) {
  Skin base = jedata::BuiltInSkin();
  // A pure red accent gives an exact expected colour after the shift: turning the hue by 120
  // degrees moves pure red to pure green.
  base.colors[jedata::kCheckBoxChecked] = RGB(255, 0, 0);
  jedata::Tuning tuning;
  tuning.hueShift = 120;
  Skin tuned = jedata::ApplyTuning(base, tuning);
  EXPECT_EQ(tuned.colors[jedata::kCheckBoxChecked], RGB(0, 255, 0));
  // Window text is expected back unchanged under the same shift.
  EXPECT_EQ(tuned.colors[jedata::kWindowText], base.colors[jedata::kWindowText]);
  tuning.hueShift = 0;
  tuning.saturation = -100;
  tuned = jedata::ApplyTuning(base, tuning);
  // Removing all saturation leaves pure red at mid grey. That is consistent with a lightness of
  // (255 + 0) / 2 = 127.5, rounded to 128.
  EXPECT_EQ(tuned.colors[jedata::kCheckBoxChecked], RGB(128, 128, 128));
}

// ---- the embedded images

TEST(SkinEmbedded, ImagesAreTheBuiltFiles) {
  // Both files are embedded in the test executable as RCDATA resources, under names taken from the
  // build's macros.
  std::string library = Resource(LUMIVO_SKIN_LIBRARY_IMAGE);
  std::string skin_file = Resource(LUMIVO_SKIN_FILE_IMAGE);
  // Comparing the embedded bytes with the files on disk catches an embedded copy that differs from
  // the built one.
  ASSERT_EQ(library, ReadFile(kLibraryPath));
  ASSERT_EQ(skin_file, ReadFile(kSkinFilePath));
  // "MZ" is how a Windows executable image begins.
  EXPECT_EQ(library.compare(0, 2, "MZ"), 0);
  EXPECT_EQ(skin_file.compare(0, 4, ".SHE"), 0);
  std::printf("embedded jedata.dll: %zu bytes, win8.she: %zu bytes\n", library.size(), skin_file.size());
}

TEST(SkinEmbedded, BannerIsA400By90Jpeg) {
  std::string jpeg = Resource(LUMIVO_BANNER_IMAGE);
  // At least the two start-of-image bytes and the start of one marker are needed before the walk
  // begins.
  ASSERT_GE(jpeg.size(), 4u);
  ASSERT_EQ(jpeg.compare(0, 2, "\xFF\xD8"), 0);
  // Walk the markers to the baseline frame header, which holds height and width.
  size_t at = 2;
  int width = 0, height = 0;
  // Each segment is FF, a marker byte, then a two-byte big-endian length that counts itself but
  // not the marker, hence the step of 2 + length. The bound keeps the reads at offsets up to at +
  // 8 inside the buffer. If no C0 marker is met, width and height stay 0 and both expectations
  // fail.
  while (at + 9 < jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
    unsigned char marker = jpeg[at + 1];
    size_t length = (static_cast<unsigned char>(jpeg[at + 2]) << 8) | static_cast<unsigned char>(jpeg[at + 3]);
    if (marker == 0xC0) {
      // In the C0 segment, offset 4 holds the sample precision, so height follows at 5–6 and width
      // at 7–8.
      height = (static_cast<unsigned char>(jpeg[at + 5]) << 8) | static_cast<unsigned char>(jpeg[at + 6]);
      width = (static_cast<unsigned char>(jpeg[at + 7]) << 8) | static_cast<unsigned char>(jpeg[at + 8]);
      break;
    }
    at += 2 + length;
  }
  EXPECT_EQ(width, 400);
  EXPECT_EQ(height, 90);
}

// ---- the library

using AttachFn = int(__stdcall*)(const char*, const char*);
using AdjustFn = int(__stdcall*)(int, int, int, int, int, int, int, int, int);

// The library is loaded once per suite. Each test's SetUp then fails on its own if the load or
// either export lookup failed, instead of every test crashing on a null pointer.
class SkinLibrary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = LoadLibraryA(kLibraryPath.c_str());
    if (module_ == nullptr) return;
    // The cast goes through void* to turn the looked-up procedure address into the typed function
    // pointer.
    attach_ = reinterpret_cast<AttachFn>(reinterpret_cast<void*>(GetProcAddress(module_, "SkinH_AttachEx")));
    adjust_ = reinterpret_cast<AdjustFn>(reinterpret_cast<void*>(GetProcAddress(module_, "SkinH_AdjustAero")));
  }
  void SetUp() override {
    // The path is printed so that a load failure shows which file was tried.
    ASSERT_NE(module_, nullptr) << kLibraryPath;
    ASSERT_NE(attach_, nullptr);
    ASSERT_NE(adjust_, nullptr);
  }
  static HMODULE module_;
  static AttachFn attach_;
  static AdjustFn adjust_;
};
// These static definitions are zero-initialised, so all three stay null until SetUpTestSuite
// succeeds.
HMODULE SkinLibrary::module_;
AttachFn SkinLibrary::attach_;
AdjustFn SkinLibrary::adjust_;

// Wine creates windows only with a display (LUMIVO_WINE_DISPLAY, given by the all-tests
// command's Xvfb); without one these tests are skipped, not passed.
class SkinnedWindows : public SkinLibrary {
 protected:
  void SetUp() override {
    SkinLibrary::SetUp();
    // With a null buffer, GetEnvironmentVariableW returns 0 when the variable is unset. The base
    // SetUp runs first, so a library problem is still reported as a failure; the skip covers only
    // a missing display.
    if (GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0) GTEST_SKIP() << "no display";
  }
};

TEST_F(SkinLibrary, ExportsOnlyPlainNames) {
  // The decorated stdcall names carry the argument bytes: two pointers make @8 under 32-bit, and
  // nine ints make @36. Only the plain names may resolve.
  EXPECT_EQ(GetProcAddress(module_, "SkinH_AttachEx@8"), nullptr);
  EXPECT_EQ(GetProcAddress(module_, "_SkinH_AttachEx@8"), nullptr);
  EXPECT_EQ(GetProcAddress(module_, "SkinH_AdjustAero@36"), nullptr);
}

// A window like the program's: a push button, an automatic check box, a bordered edit
// box and a label, created on the calling thread.
struct TestWindow {
  HWND frame = nullptr, button = nullptr, check = nullptr, edit = nullptr, label = nullptr;
  HWND info = nullptr;  // WS_BORDER, multi-line, with a scroll bar, like the program's boxes
  int clicks = 0;  // BN_CLICKED from any control
  // When set, the frame destroys itself from inside its own BN_CLICKED handling.
  bool destroy_on_click = false;

  // At WM_NCCREATE the TestWindow address, passed as the creation parameter, is stored in
  // GWLP_USERDATA. Messages that arrive before that see a null self and go straight to
  // DefWindowProcW.
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
    }
    auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // BN_CLICKED from any child is counted, check box included, and handled without reaching
    // DefWindowProcW.
    if (self && message == WM_COMMAND && HIWORD(wparam) == BN_CLICKED) {
      ++self->clicks;
      if (self->destroy_on_click) DestroyWindow(hwnd);
      return 0;
    }
    // Clearing frame at WM_NCDESTROY lets tests observe the destruction and keeps the destructor
    // from destroying the window twice.
    if (self && message == WM_NCDESTROY) self->frame = nullptr;
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }

  TestWindow() {
    // The class is registered once per process, through the static's one-time initialisation. If
    // registration fails, frame stays null, and every caller checks for that.
    static const bool registered = [] {
      WNDCLASSW wc = {};
      wc.lpfnWndProc = Proc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
      // COLOR_BTNFACE + 1 is the system-colour form of a class background brush.
      wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
      wc.lpszClassName = L"SkinTestFrame";
      return RegisterClassW(&wc) != 0;
    }();
    if (!registered) return;
    // `this` becomes the creation parameter that Proc stores, so the object has to stay at this
    // address for as long as the window lives.
    frame = CreateWindowExW(0, L"SkinTestFrame", L"皮肤测试", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                            100, 100, 400, 300, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    // Each child is visible, parented to the frame, and given the stock GUI font without an
    // immediate redraw. Its id is its control identifier.
    auto child = [&](const wchar_t* cls, const wchar_t* text, DWORD style, DWORD ex_style, int x, int y,
                     int w, int h, int id) {
      HWND hwnd = CreateWindowExW(ex_style, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, frame,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                  nullptr);
      SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
      return hwnd;
    };
    edit = child(L"EDIT", L"http://yc.lumivo.example/1.html", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE,
                 10, 10, 300, 22, 1);
    check = child(L"BUTTON", L"自动识别", WS_TABSTOP | BS_AUTOCHECKBOX, 0, 10, 40, 80, 20, 2);
    button = child(L"BUTTON", L"获取", WS_TABSTOP | BS_PUSHBUTTON, 0, 10, 70, 100, 28, 3);
    label = child(L"STATIC", L"歌曲信息", SS_LEFT, 0, 10, 110, 100, 20, 4);
    // Unlike the first edit, this one has WS_BORDER rather than WS_EX_CLIENTEDGE, which is the
    // case the painting test checks.
    info = child(L"EDIT", L"", WS_TABSTOP | WS_BORDER | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL,
                 0, 10, 140, 300, 100, 5);
  }
  ~TestWindow() {
    // frame is null here once WM_NCDESTROY has run.
    if (frame) DestroyWindow(frame);
  }

  void Show() {
    // The window is shown without taking activation. UpdateWindow paints at once, and Pump then
    // handles whatever was queued.
    ShowWindow(frame, SW_SHOWNOACTIVATE);
    UpdateWindow(frame);
    Pump();
  }
  // Only messages already queued are handled; the loop returns as soon as the queue is empty and
  // never waits.
  static void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
};

std::wstring TextOf(HWND hwnd) {
  wchar_t buffer[256] = {};
  // At most 255 characters plus the terminator fit. The returned length leaves out the terminator,
  // so the wstring holds exactly the text.
  LRESULT length = SendMessageW(hwnd, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(buffer));
  return std::wstring(buffer, length);
}

// What a program can observe of the controls while it uses them.
struct Observed {
  std::vector<LONG_PTR> values;
  std::wstring texts;
  // The defaulted comparison (C++20) compares values, then texts.
  bool operator==(const Observed&) const = default;
};

// The window lives only for this call, on the calling thread. The same sequence of messages runs
// for the plain and the skinned case, and every observation is appended in order, so any one
// difference fails the comparison. If the window cannot be created, the result is empty.
Observed Exercise() {
  Observed seen;
  TestWindow window;
  if (window.frame == nullptr) return seen;
  window.Show();
  auto note = [&](LONG_PTR value) { seen.values.push_back(value); };
  // Five values for each of six windows gives thirty entries before the controls are used.
  for (HWND hwnd : {window.frame, window.button, window.check, window.edit, window.label, window.info}) {
    note(GetWindowLongW(hwnd, GWL_STYLE));
    note(GetWindowLongW(hwnd, GWL_EXSTYLE));
    // WM_GETDLGCODE tells dialog navigation which keys a control wants, so a skin that changed it
    // would change keyboard behaviour.
    note(SendMessageW(hwnd, WM_GETDLGCODE, 0, 0));
    RECT rc;
    GetClientRect(hwnd, &rc);
    note(rc.right);
    note(rc.bottom);
  }
  // Check box: two clicks, the space bar, a mouse click, BM_SETCHECK.
  note(SendMessageW(window.check, BM_GETCHECK, 0, 0));
  // Every input is sent rather than posted, so each state change has happened before the next
  // read. BM_CLICK on an automatic check box toggles it and notifies the frame, which also raises
  // clicks.
  SendMessageW(window.check, BM_CLICK, 0, 0);
  note(SendMessageW(window.check, BM_GETCHECK, 0, 0));
  SendMessageW(window.check, BM_CLICK, 0, 0);
  note(SendMessageW(window.check, BM_GETCHECK, 0, 0));
  SendMessageW(window.check, WM_KEYDOWN, VK_SPACE, 0);
  // Only the pushed bit is kept, so other state bits cannot make the two runs differ.
  note(SendMessageW(window.check, BM_GETSTATE, 0, 0) & BST_PUSHED);
  SendMessageW(window.check, WM_KEYUP, VK_SPACE, 0);
  note(SendMessageW(window.check, BM_GETCHECK, 0, 0));
  SendMessageW(window.check, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(window.check, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  note(SendMessageW(window.check, BM_GETCHECK, 0, 0));
  SendMessageW(window.check, BM_SETCHECK, BST_CHECKED, 0);
  note(SendMessageW(window.check, BM_GETCHECK, 0, 0));
  // Push button: a click and the pushed state.
  SendMessageW(window.button, BM_CLICK, 0, 0);
  SendMessageW(window.button, BM_SETSTATE, TRUE, 0);
  note(SendMessageW(window.button, BM_GETSTATE, 0, 0) & BST_PUSHED);
  SendMessageW(window.button, BM_SETSTATE, FALSE, 0);
  note(SendMessageW(window.button, BM_GETSTATE, 0, 0) & BST_PUSHED);
  note(window.clicks);
  // Edit box: text round trip, selection, typed characters, disabling.
  SendMessageW(window.edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"原创音乐"));
  seen.texts += TextOf(window.edit) + L"|";
  // Four characters were just set, so an empty selection at 4 puts the caret at the end. The typed
  // '1' is appended, as the expected text shows.
  SendMessageW(window.edit, EM_SETSEL, 4, 4);
  SendMessageW(window.edit, WM_CHAR, L'1', 1);
  seen.texts += TextOf(window.edit) + L"|";
  // In the empty box the replacement simply inserts the text; FALSE means it cannot be undone.
  SendMessageW(window.info, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"歌曲编号：1\r\n歌曲名称：x\r\n"));
  seen.texts += TextOf(window.info) + L"|";
  SendMessageW(window.button, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"复制信息"));
  seen.texts += TextOf(window.button) + L"|" + TextOf(window.check) + L"|" + TextOf(window.label);
  EnableWindow(window.edit, FALSE);
  note(IsWindowEnabled(window.edit));
  // The edit is enabled again so that the focus steps below can reach it.
  EnableWindow(window.edit, TRUE);
  // Focus moves as usual.
  SetFocus(window.edit);
  note(GetFocus() == window.edit);
  SetFocus(window.check);
  note(GetFocus() == window.check);
  // Repaint everything, styles again.
  RedrawWindow(window.frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  TestWindow::Pump();
  for (HWND hwnd : {window.button, window.check, window.edit, window.info}) note(GetWindowLongW(hwnd, GWL_STYLE));
  return seen;
}

TEST_F(SkinLibrary, ReportsMissingAndMalformedFiles) {
  // The second argument is passed as it stands in every call. A null path is reported the same way
  // as a missing file.
  EXPECT_EQ(attach_(HostPath("/nonexistent/win8.she").c_str(), ""), SKIN_FILE_UNREADABLE);
  EXPECT_EQ(attach_(nullptr, nullptr), SKIN_FILE_UNREADABLE);
  std::string bad = WriteTemp("lumivo-skin-test-bad.she", "MZ not a skin file");
  // The file exists but lacks the skin magic, so it counts as malformed rather than unreadable.
  EXPECT_EQ(attach_(bad.c_str(), ""), SKIN_FILE_MALFORMED);
  DeleteFileA(bad.c_str());
  // The failed attaches are followed by a successful one with the real file.
  EXPECT_EQ(attach_(kSkinFilePath.c_str(), ""), SKIN_OK);
}

TEST_F(SkinnedWindows, ControlsBehaveAsWithoutSkin) {
  // The hook is per thread: a fresh thread's windows are the system's own.
  Observed plain;
  // Earlier tests in this process attach on the test thread, so the plain run has to happen on a
  // fresh thread to see unskinned controls.
  std::thread([&] { plain = Exercise(); }).join();
  ASSERT_EQ(attach_(kSkinFilePath.c_str(), ""), SKIN_OK);
  Observed skinned = Exercise();
  // Both runs come empty if no window could be created, and the comparisons below would then pass
  // trivially; this check rules that out.
  ASSERT_FALSE(plain.values.empty()) << "no window could be created";
  EXPECT_EQ(skinned.values, plain.values);
  EXPECT_EQ(skinned.texts, plain.texts);
  EXPECT_EQ(skinned.texts, L"原创音乐|原创音乐1|歌曲编号：1\r\n歌曲名称：x\r\n|复制信息|自动识别|歌曲信息");
}

// Paints `hwnd`'s client area through WM_PRINTCLIENT (what the skin answers) into a
// 32-bit bitmap and returns its pixels as COLORREFs, row by row.
struct Capture {
  int width = 0, height = 0;
  std::vector<COLORREF> pixels;
  // Pixels are stored row by row with row 0 at the top, so (x, y) sits at index y * width + x.
  // Count covers left..right-1 and top..bottom-1.
  COLORREF At(int x, int y) const { return pixels[y * width + x]; }
  int Count(RECT area, COLORREF color) const {
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x) n += At(x, y) == color;
    return n;
  }
};

Capture Print(HWND hwnd, UINT message = WM_PRINTCLIENT) {
  Capture capture;
  RECT rc;
  GetClientRect(hwnd, &rc);
  capture.width = rc.right;
  capture.height = rc.bottom;
  BITMAPINFO info = {};
  // The client rect starts at 0,0, so right and bottom are the sizes. The negative height makes
  // the DIB top-down, which matches At.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), rc.right, -rc.bottom, 1, 32, BI_RGB};
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // WM_ERASEBKGND lets a test read the frame's own background. Only that window's drawing reaches
  // this DC, not its children's.
  if (message == WM_ERASEBKGND) {
    SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  } else {
    SendMessageW(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
  }
  // GdiFlush makes sure batched drawing has reached the DIB's memory before it is read.
  GdiFlush();
  const auto* row = static_cast<const DWORD*>(bits);
  for (int i = 0; i < rc.right * rc.bottom; ++i) {
    DWORD p = row[i];  // 0x00RRGGBB
    // A 32-bit DIB pixel is 0x00RRGGBB while a COLORREF is 0x00BBGGRR, so the channels are
    // swapped. For example, 0x00102030 becomes RGB(0x10, 0x20, 0x30).
    capture.pixels.push_back(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
  }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return capture;
}

// A WM_CTLCOLOR* answer is a brush handle carried as an LRESULT; its colour is read here. If the
// object cannot be read, lbColor stays 0.
COLORREF BrushColor(LRESULT brush) {
  LOGBRUSH lb = {};
  GetObjectW(reinterpret_cast<HBRUSH>(brush), sizeof(lb), &lb);
  return lb.lbColor;
}

TEST_F(SkinnedWindows, PaintsTheSkinColours) {
  // All zeros clears any tuning an earlier test left behind, before the skin file is attached.
  ASSERT_EQ(adjust_(0, 0, 0, 0, 0, 0, 0, 0, 0), SKIN_OK);  // the file's own colours
  ASSERT_EQ(attach_(kSkinFilePath.c_str(), ""), SKIN_OK);
  const Skin skin = jedata::BuiltInSkin();  // equal to the file's, see SkinFile above
  TestWindow window;
  ASSERT_NE(window.frame, nullptr);
  window.Show();

  // (200, 150) lies inside the 400×300 frame, and erasing draws only the frame's own background
  // into the bitmap.
  EXPECT_EQ(Print(window.frame, WM_ERASEBKGND).At(200, 150), skin.colors[jedata::kWindowBackground]);

  HDC dc = CreateCompatibleDC(nullptr);
  // The parent answers for its child: it returns the brush and sets the text colour on the same
  // DC, which is read right after each message.
  EXPECT_EQ(BrushColor(SendMessageW(window.frame, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                                    reinterpret_cast<LPARAM>(window.edit))),
            skin.colors[jedata::kEditBackground]);
  EXPECT_EQ(GetTextColor(dc), skin.colors[jedata::kEditText]);
  EXPECT_EQ(BrushColor(SendMessageW(window.frame, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                    reinterpret_cast<LPARAM>(window.label))),
            skin.colors[jedata::kWindowBackground]);
  EXPECT_EQ(GetTextColor(dc), skin.colors[jedata::kStaticText]);
  DeleteDC(dc);

  // Push button faces: normal, pressed; left of the centred text, inside the border.
  Capture normal = Print(window.button);
  EXPECT_EQ(normal.At(6, normal.height / 2), skin.colors[jedata::kButtonFace]);
  // The pressed state is cleared right after the capture so that later captures start unpressed.
  SendMessageW(window.button, BM_SETSTATE, TRUE, 0);
  Capture pressed = Print(window.button);
  SendMessageW(window.button, BM_SETSTATE, FALSE, 0);
  EXPECT_EQ(pressed.At(6, pressed.height / 2), skin.colors[jedata::kButtonFacePressed]);
  // Hover: the mouse arrives, then leaves (the leave message that tracking asks for).
  SendMessageW(window.button, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  Capture hover = Print(window.button);
  EXPECT_EQ(hover.At(6, hover.height / 2), skin.colors[jedata::kButtonFaceHover]);
  EXPECT_EQ(hover.At(hover.width / 2, 0), skin.colors[jedata::kButtonBorderHover]);
  SendMessageW(window.button, WM_MOUSELEAVE, 0, 0);
  Capture left = Print(window.button);
  EXPECT_EQ(left.At(6, left.height / 2), skin.colors[jedata::kButtonFace]);
  EnableWindow(window.button, FALSE);
  Capture disabled = Print(window.button);
  EnableWindow(window.button, TRUE);
  EXPECT_EQ(disabled.At(6, disabled.height / 2), skin.colors[jedata::kButtonFaceDisabled]);

  // Check box: the box is mostly the accent fill when checked, the plain fill when not.
  const int size = skin.metrics[jedata::kCheckSize];
  SendMessageW(window.check, BM_SETCHECK, BST_CHECKED, 0);
  Capture checked = Print(window.check);
  RECT box = {0, (checked.height - size) / 2, size, (checked.height - size) / 2 + size};
  // More than half of the box must be the checked fill. With a size of 13, for instance, that
  // means more than 169 / 2 = 84 pixels, so at least 85.
  EXPECT_GT(checked.Count(box, skin.colors[jedata::kCheckBoxChecked]), size * size / 2);
  EXPECT_GT(checked.Count(box, skin.colors[jedata::kCheckMark]), 0) << "no check mark";
  SendMessageW(window.check, BM_SETCHECK, BST_UNCHECKED, 0);
  Capture unchecked = Print(window.check);
  EXPECT_GT(unchecked.Count(box, skin.colors[jedata::kCheckBox]), size * size / 2);
  EXPECT_EQ(unchecked.Count(box, skin.colors[jedata::kCheckBoxChecked]), 0);
  // Behind the box and the text: the window's background.
  EXPECT_EQ(unchecked.At(unchecked.width - 1, 0), skin.colors[jedata::kWindowBackground]);

  // A WS_BORDER edit draws its line in its client area; the skin's line replaces it,
  // in the accent colour while the box has the focus.
  SetFocus(window.button);
  Capture info = Print(window.info);
  // Column 0 at mid height lies on the left border and row 0 at mid width on the top border; the
  // centre is background.
  EXPECT_EQ(info.At(0, info.height / 2), skin.colors[jedata::kEditBorder]);
  EXPECT_EQ(info.At(info.width / 2, 0), skin.colors[jedata::kEditBorder]);
  EXPECT_EQ(info.At(info.width / 2, info.height / 2), skin.colors[jedata::kEditBackground]);
  SetFocus(window.info);
  // This is an ASSERT because the focused-border check below means nothing if the focus did not
  // arrive.
  ASSERT_EQ(GetFocus(), window.info);
  Capture focused = Print(window.info);
  EXPECT_EQ(focused.At(0, focused.height / 2), skin.colors[jedata::kEditBorderFocus]);
}

TEST_F(SkinnedWindows, AdjustAeroTunesTheColours) {
  ASSERT_EQ(attach_(kSkinFilePath.c_str(), ""), SKIN_OK);
  TestWindow window;
  ASSERT_NE(window.frame, nullptr);
  window.Show();
  const COLORREF file_background = jedata::BuiltInSkin().colors[jedata::kWindowBackground];

  // The program's values: surfaces at 210/255 over white, corner radius 3.
  EXPECT_EQ(adjust_(210, 0, 0, 3, 0, 0, 0, 0, 0), SKIN_OK);
  // The fill is moved toward white by 210/255. With integer division, a channel of 240 would
  // become 255 - 15 * 210 / 255 = 255 - 12 = 243. Only the red channel is used for all three, so
  // the expectation holds only for a grey background.
  const int lighter = 255 - (255 - GetRValue(file_background)) * 210 / 255;
  EXPECT_EQ(Print(window.frame, WM_ERASEBKGND).At(10, 10), RGB(lighter, lighter, lighter));
  window.Show();  // repaints with the new look without trouble

  // Hover highlighting off (the sixth value).
  EXPECT_EQ(adjust_(210, 0, 0, 3, 0, 1, 0, 0, 0), SKIN_OK);
  SendMessageW(window.button, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  Capture hover = Print(window.button);
  SendMessageW(window.button, WM_MOUSELEAVE, 0, 0);
  const int face = 255 - (255 - GetRValue(jedata::BuiltInSkin().colors[jedata::kButtonFace])) * 210 / 255;
  EXPECT_EQ(hover.At(6, hover.height / 2), RGB(face, face, face));
  // This puts hover highlighting back on.
  EXPECT_EQ(adjust_(210, 0, 0, 3, 0, 0, 0, 0, 0), SKIN_OK);

  // Values out of range change nothing.
  EXPECT_EQ(adjust_(256, 0, 0, 3, 0, 0, 0, 0, 0), SKIN_BAD_ARGUMENT);
  EXPECT_EQ(adjust_(210, 0, 0, 3, 0, 0, 0, 1, 0), SKIN_BAD_ARGUMENT);
  // The two rejected calls must have left the earlier tuning in force.
  EXPECT_EQ(Print(window.frame, WM_ERASEBKGND).At(10, 10), RGB(lighter, lighter, lighter));

  // All zeros: the file's colours again.
  EXPECT_EQ(adjust_(0, 0, 0, 0, 0, 0, 0, 0, 0), SKIN_OK);
  EXPECT_EQ(Print(window.frame, WM_ERASEBKGND).At(10, 10), file_background);
}

TEST_F(SkinnedWindows, PaintsAFilesColoursAndFallsBackToTheBuiltInOnes) {
  ASSERT_EQ(adjust_(0, 0, 0, 0, 0, 0, 0, 0, 0), SKIN_OK);
  // CRLF endings and spaces around '=' are accepted. The file is deleted right after the attach,
  // yet its colour still paints, so the values are held after reading.
  std::string dark = WriteTemp("lumivo-skin-test-dark.she", ".SHE/1\r\nwindow.background = #203040\r\n");
  ASSERT_EQ(attach_(dark.c_str(), ""), SKIN_OK);
  DeleteFileA(dark.c_str());
  TestWindow window;
  ASSERT_NE(window.frame, nullptr);
  window.Show();
  EXPECT_EQ(Print(window.frame, WM_ERASEBKGND).At(10, 10), RGB(0x20, 0x30, 0x40));
  // Re-attaching re-reads: a missing file brings back the built-in look at once.
  EXPECT_EQ(attach_(HostPath("/nonexistent/dark.she").c_str(), ""), SKIN_FILE_UNREADABLE);
  EXPECT_EQ(Print(window.frame, WM_ERASEBKGND).At(10, 10),
            jedata::BuiltInSkin().colors[jedata::kWindowBackground]);
  // The real file is attached again after the failed attach.
  EXPECT_EQ(attach_(kSkinFilePath.c_str(), ""), SKIN_OK);
}

TEST_F(SkinnedWindows, ClickHandlerMayDestroyTheWindow) {
  ASSERT_EQ(attach_(kSkinFilePath.c_str(), ""), SKIN_OK);
  TestWindow window;
  ASSERT_NE(window.frame, nullptr);
  window.Show();
  window.destroy_on_click = true;
  // The button is pressed and released while the skin handles its mouse messages. The frame's
  // click handler destroys the frame inside that release.
  SendMessageW(window.button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(window.button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  // Any messages queued by the destruction are handled before the checks.
  TestWindow::Pump();
  EXPECT_EQ(window.clicks, 1);
  // A null frame shows that WM_NCDESTROY ran, so the destructor has nothing left to destroy.
  EXPECT_EQ(window.frame, nullptr) << "the click handler's DestroyWindow did not run";
}

}  // namespace
