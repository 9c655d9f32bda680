// The two windows as data: one row per control, in creation order. Both window layers
// (ui/win32 and ui/qt) build their controls from these rows, and RunControlAction
// (ui/actions.h) carries out a row's action; nothing about a control's place, size,
// text, settings or action is written anywhere else.
#pragma once

#include <iterator>
#include <string_view>

#include "analysis/analyze.h"
#include "lumivo_config.h"
#include "text/gbk_literal.h"
#include "text/joined_text.h"

namespace lumivo {

enum class ControlKind { kPicture, kButton, kCheckBox, kEdit, kBrowser };

// What raises a control's action.
enum class ControlEvent { kNone, kClicked, kLeftButtonDown };

// What a control's event does; RunControlAction maps each to the window's operation.
enum class Action {
  kNone,
  kAnalyzeSong,
  kCopyInfo,
  kCopyExternalLink,
  kOpenPreview,
  kOpenSupportPage,
  kOpenHelpPage,
  kOpenToolPage,
  kSelectMode,
};

// Settings of a control, or-ed together.
enum ControlSetting : unsigned {
  kNoSettings = 0,
  kTabStop = 1u << 0,
  kChecked = 1u << 1,         // check box: checked when created
  kMultiLine = 1u << 2,       // edit box: wraps, Enter inserts a line break
  kVerticalScroll = 1u << 3,  // edit box: vertical scroll bar
  kNoBorder = 1u << 4,        // picture box
};

struct ControlDescription {
  const char* name;  // GBK
  ControlKind kind;
  int left;
  int top;
  int width;
  int height;
  const char* text;  // GBK initial text; for the picture box, the resource name
  unsigned settings;
  ControlEvent event;
  Action action;
};

enum class WindowEvent { kNone, kSkinAdjustment, kPreparePreview };

struct WindowDescription {
  const char* caption;  // GBK
  int width;            // outer size, frame and title bar included
  int height;
  bool minimizeBox;
  bool taskBarButton;  // false: no task-bar button of its own (Win32: owned by a hidden window)
  WindowEvent created;
  const ControlDescription* controls;
  int controlCount;
};

namespace description_text {
inline constexpr const char* kSampleHead = "http://fc.";
inline constexpr const char* kSampleTail = "/12915587.html";
}  // namespace description_text

// "http://fc." + SiteDomain + "/12915587.html"
inline constexpr const char* kSampleAddress =
    JoinedText<&description_text::kSampleHead, &config::kSiteDomain,
               &description_text::kSampleTail>;

// Resource name of the 400 x 90 JPEG banner.
inline constexpr const char* kBannerResource = "BannerImage";

namespace main_window_rows {
using namespace literals;
inline constexpr const char* kCaption = "Lumivo原创音乐基地下载信息分析 - Korvex"_gbk;
inline constexpr ControlDescription kControls[] = {
    {"呵呵呵"_gbk, ControlKind::kPicture, -3, 0, 400, 90, kBannerResource, kNoBorder,
     ControlEvent::kLeftButtonDown, Action::kOpenToolPage},
    {"按钮6"_gbk, ControlKind::kButton, 240, 316, 65, 24, "支持我们"_gbk, kTabStop,
     ControlEvent::kClicked, Action::kOpenSupportPage},
    {"按钮5"_gbk, ControlKind::kButton, 318, 316, 65, 24, "帮助文档"_gbk, kTabStop,
     ControlEvent::kClicked, Action::kOpenHelpPage},
    {"按钮4"_gbk, ControlKind::kButton, 86, 316, 65, 24, "复制地址"_gbk, kTabStop,
     ControlEvent::kClicked, Action::kCopyExternalLink},
    {"按钮3"_gbk, ControlKind::kButton, 163, 316, 65, 24, "在线试听"_gbk, kTabStop,
     ControlEvent::kClicked, Action::kOpenPreview},
    {"按钮2"_gbk, ControlKind::kButton, 8, 317, 65, 24, "复制信息"_gbk, kTabStop,
     ControlEvent::kClicked, Action::kCopyInfo},
    {"音乐_信息"_gbk, ControlKind::kEdit, 7, 137, 380, 175, "", kTabStop | kMultiLine,
     ControlEvent::kNone, Action::kNone},
    {"翻唱"_gbk, ControlKind::kCheckBox, 209, 120, 47, 16, "翻唱"_gbk, kTabStop,
     ControlEvent::kClicked, Action::kSelectMode},
    {"自动识别"_gbk, ControlKind::kCheckBox, 296, 121, 72, 16, "自动识别"_gbk,
     kTabStop | kChecked, ControlEvent::kClicked, Action::kSelectMode},
    {"伴奏"_gbk, ControlKind::kCheckBox, 118, 121, 47, 16, "伴奏"_gbk, kTabStop,
     ControlEvent::kClicked, Action::kSelectMode},
    {"原创"_gbk, ControlKind::kCheckBox, 30, 121, 47, 16, "原创"_gbk, kTabStop,
     ControlEvent::kClicked, Action::kSelectMode},
    {"按钮1"_gbk, ControlKind::kButton, 316, 92, 72, 24, "获取"_gbk, kTabStop,
     ControlEvent::kClicked, Action::kAnalyzeSong},
    {"音乐_地址"_gbk, ControlKind::kEdit, 8, 93, 304, 24, kSampleAddress, kTabStop,
     ControlEvent::kNone, Action::kNone},
};
}  // namespace main_window_rows

namespace preview_window_rows {
using namespace literals;
inline constexpr ControlDescription kControls[] = {
    {"歌词"_gbk, ControlKind::kEdit, 4, 33, 355, 235, "", kTabStop | kMultiLine | kVerticalScroll,
     ControlEvent::kNone, Action::kNone},
    // Starts with no address: nothing loads until the preview sets one.
    {"超文本浏览框1"_gbk, ControlKind::kBrowser, 2, 1, 360, 27, "", kTabStop,
     ControlEvent::kNone, Action::kNone},
};
}  // namespace preview_window_rows

inline constexpr WindowDescription kMainWindow = {
    main_window_rows::kCaption,
    400,
    372,
    true,
    true,
    WindowEvent::kSkinAdjustment,
    main_window_rows::kControls,
    static_cast<int>(std::size(main_window_rows::kControls)),
};

inline constexpr WindowDescription kPreviewWindow = {
    "",  // set by the created event
    370,
    300,
    false,
    false,
    WindowEvent::kPreparePreview,
    preview_window_rows::kControls,
    static_cast<int>(std::size(preview_window_rows::kControls)),
};

// Index of the control called `name` (GBK) in `window`, -1 when there is none.
constexpr int FindControl(const WindowDescription& window, std::string_view name) {
  for (int i = 0; i < window.controlCount; ++i) {
    if (std::string_view(window.controls[i].name) == name) return i;
  }
  return -1;
}

// Named controls that the actions reach.
namespace control_names {
using namespace literals;
inline constexpr const char* kAddress = "音乐_地址"_gbk;
inline constexpr const char* kInfo = "音乐_信息"_gbk;
inline constexpr const char* kLyrics = "歌词"_gbk;
inline constexpr const char* kBrowser = "超文本浏览框1"_gbk;
inline constexpr const char* kAuto = "自动识别"_gbk;
inline constexpr const char* kOriginal = "原创"_gbk;
inline constexpr const char* kCover = "翻唱"_gbk;
inline constexpr const char* kAccompaniment = "伴奏"_gbk;
}  // namespace control_names

// The four mode boxes and the controls that show them.
struct ModeBoxControl {
  ModeBox box;
  const char* name;  // GBK
};
inline constexpr ModeBoxControl kModeBoxControls[] = {
    {ModeBox::kAuto, control_names::kAuto},
    {ModeBox::kOriginal, control_names::kOriginal},
    {ModeBox::kCover, control_names::kCover},
    {ModeBox::kAccompaniment, control_names::kAccompaniment},
};


}  // namespace lumivo
