// The window-independent half of every action of the two windows (Win32 and Qt): the
// dispatch from a control's row to its action, which boxes a mode click clears, what
// the copy buttons put on the clipboard, the preview gate and what the preview window
// shows. Each window only moves these texts to and from its own controls.
#pragma once

#include <vector>

#include "analysis/analyze.h"
#include "analysis/recipes.h"
#include "analysis/session.h"
#include "text/text.h"
#include "ui/window_description.h"

namespace lumivo {

// What a window does itself for the actions; RunControlAction decides which of these
// an event calls. Each call changes only the window's own controls and clipboard.
class ActionWindow {
 public:
  virtual ~ActionWindow() = default;
  // 获取 pressed (the Qt window cancels a running analysis instead).
  virtual void PressAnalyze() = 0;
  virtual void CopyInfo() = 0;
  virtual void CopyExternalLink() = 0;
  // The record that the preview gate reads.
  virtual const AnalysisSession& Record() const = 0;
  // A message box captioned MessageCaption.
  virtual void ShowNotice(const Text& message) = 0;
  // The preview window, once the gate is open.
  virtual void ShowPreview() = 0;
  // `address` in the user's browser.
  virtual void OpenAddress(const Text& address) = 0;
  // Unchecks the mode box without raising its click.
  virtual void UncheckModeBox(ModeBox box) = 0;
};

// Carries out the action of row `index` of `window` (raised by its event) on `target`.
void RunControlAction(const WindowDescription& window, int index, ActionWindow* target);

// SelectMode: the clicked box keeps the state its click gave it; these three are set
// to unchecked, in this order.
struct SelectModeRule {
  ModeBox clicked;
  ModeBox cleared[3];
};
inline constexpr SelectModeRule kSelectModeTable[] = {
    {ModeBox::kAuto, {ModeBox::kOriginal, ModeBox::kCover, ModeBox::kAccompaniment}},
    {ModeBox::kOriginal, {ModeBox::kAuto, ModeBox::kCover, ModeBox::kAccompaniment}},
    {ModeBox::kCover, {ModeBox::kOriginal, ModeBox::kAuto, ModeBox::kAccompaniment}},
    {ModeBox::kAccompaniment, {ModeBox::kOriginal, ModeBox::kCover, ModeBox::kAuto}},
};
const SelectModeRule& SelectModeFor(ModeBox clicked);

// "\r\n本信息由【Lumivo中国原创音乐基地下载地址分析工具】生成！\r\n下载地址：" +
// PublisherSite + "/Lumivo-url.html": begins with a line break, ends without one.
Text InfoTrailer();

// CopyInfo: the information box's text as it stands, then InfoTrailer.
Text CopyInfoText(const Text& infoBoxText);
// CopyExternalLink: the song's external link fact (facts.externalLink), the empty text
// when it is absent.
Text CopyExternalLinkText(const AnalysisSession& session);

// The addresses that the publisher buttons and the banner open.
Text SupportPageAddress();  // PublisherSite + "/?" + SiteDomain
Text HelpPageAddress();     // PublisherSite + "/Lumivo-url.html#help"
Text ToolPageAddress();     // PublisherSite + "/Lumivo-url.html"

// The preview opens only for a non-empty external link fact; otherwise the message below
// (RunControlAction applies it for both windows).
bool PreviewGateOpen(const AnalysisSession& session);
Text PreviewGateMessage();  // "请输入链接地址后再进行试听！"
Text MessageCaption();      // "信息："

// "&amp;bg=0xeeeeee&amp;leftbg=...&amp;autostart=yes": the player strip's colours
// and switches, read from this one text.
Text PlayerParameters();
// The value of one of PlayerParameters' settings ("bg" gives "0xeeeeee", "loop"
// gives "yes"); empty when there is no such setting.
Text PlayerParameter(const Text& name);
// A colour setting as 0xRRGGBB; `fallback` when it is absent or not a hex number.
unsigned PlayerParameterColor(const Text& name, unsigned fallback);

// What the preview window shows when it is created.
struct PreviewContent {
  Text caption;        // "正在试听：" + the name fact + " - " + PublisherSiteName
  Text lyrics;         // LyricsText
};
// PreparePreview: reads the name fact and MobilePageText; writes
// LyricsMarkup and LyricsText (every "<br/>", in any letter case, becomes "\r\n").
PreviewContent PreparePreview(AnalysisSession* session);

// Top-left corner that centres a window of the given outer size on the screen; each
// quotient truncated toward zero.
struct WindowPosition {
  int left;
  int top;
};
WindowPosition CentredPosition(int screenWidth, int screenHeight, int width, int height);

// The rows with kTabStop in the order Tab visits them: row by row from the top, each row
// from the left. Controls whose heights overlap the first of a row stand in that row (获取
// sits one pixel above the address field), so the order follows the layout, not the
// creation order that the tables keep.
std::vector<int> LayoutTabOrder(const WindowDescription& window);

}  // namespace lumivo
