/*
 * Holds the window-independent logic behind each control action: RunControlAction maps a control
 * row's Action to calls on an ActionWindow, and the texts those calls need are built here. These
 * are the clipboard contents, page addresses, notice wording, preview caption and lyrics,
 * assembled from config constants and the analysis record. The player strip's colours are read by
 * parsing one fixed parameter string, and LayoutTabOrder derives the Tab order from control
 * geometry.
 */
#include "ui/actions.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "lumivo_config.h"
#include "text/extract.h"
#include "text/gbk_literal.h"

namespace lumivo {

using namespace literals;

// A linear search of kSelectModeTable in which the first row whose clicked box matches wins.
const SelectModeRule& SelectModeFor(ModeBox clicked) {
  for (const SelectModeRule& rule : kSelectModeTable) {
    if (rule.clicked == clicked) return rule;
  }
  return kSelectModeTable[0];  // not reached: every box has a row
}

namespace {

// The clicked control is found by name in kModeBoxControls; only the first matching entry is used,
// and a name with no entry leaves every box as it is.
void SelectMode(const char* clickedName, ActionWindow* target) {
  for (const ModeBoxControl& entry : kModeBoxControls) {
    if (std::string_view(entry.name) != clickedName) continue;
    for (ModeBox cleared : SelectModeFor(entry.box).cleared) target->UncheckModeBox(cleared);
    return;
  }
}

}  // namespace

void RunControlAction(const WindowDescription& window, int index, ActionWindow* target) {
  // An index outside the window's control table does nothing.
  if (index < 0 || index >= window.controlCount) return;
  const ControlDescription& control = window.controls[index];
  switch (control.action) {
    case Action::kAnalyzeSong: return target->PressAnalyze();
    case Action::kCopyInfo: return target->CopyInfo();
    case Action::kCopyExternalLink: return target->CopyExternalLink();
    case Action::kOpenPreview:
      // The gate is checked here rather than in each window, so both show the same notice when the
      // external link is empty.
      if (!PreviewGateOpen(target->Record())) return target->ShowNotice(PreviewGateMessage());
      return target->ShowPreview();
    case Action::kOpenSupportPage: return target->OpenAddress(SupportPageAddress());
    case Action::kOpenHelpPage: return target->OpenAddress(HelpPageAddress());
    case Action::kOpenToolPage: return target->OpenAddress(ToolPageAddress());
    case Action::kSelectMode: return SelectMode(control.name, target);
    case Action::kNone: return;
  }
}

Text InfoTrailer() {
  return ConcatText({"\r\n本信息由【Lumivo中国原创音乐基地下载地址分析工具】生成！\r\n下载地址："_gbk,
                     config::kPublisherSite, "/Lumivo-url.html"});
}

Text CopyInfoText(const Text& infoBoxText) { return ConcatText({infoBoxText, InfoTrailer()}); }

Text CopyExternalLinkText(const AnalysisSession& session) {
  return PresentText(session.facts.externalLink.gbk);
}

Text SupportPageAddress() { return ConcatText({config::kPublisherSite, "/?", config::kSiteDomain}); }
Text HelpPageAddress() { return ConcatText({config::kPublisherSite, "/Lumivo-url.html#help"}); }
Text ToolPageAddress() { return ConcatText({config::kPublisherSite, "/Lumivo-url.html"}); }

bool PreviewGateOpen(const AnalysisSession& session) {
  // An absent link also compares equal to "", since CompareText looks only at bytes.
  return CompareText(session.facts.externalLink.gbk, "") != 0;
}

Text PreviewGateMessage() { return "请输入链接地址后再进行试听！"_gbk; }
Text MessageCaption() { return "信息："_gbk; }

Text PlayerParameters() {
  return "&amp;bg=0xeeeeee&amp;leftbg=0xADADAD&amp;lefticon=0x333333&amp;rightbg=0xA3A3A3"
         "&amp;rightbghover=0x6E6E6E&amp;righticon=0x030303&amp;righticonhover=0xffffff"
         "&amp;text=0x666666&amp;slider=0x666666&amp;track=0xFFFFFF&amp;border=0x666666"
         "&amp;loader=0x999999&amp;loop=yes&amp;autostart=yes";
}

Text PlayerParameter(const Text& name) {
  constexpr std::string_view kSeparator = "&amp;";
  const Text all = PlayerParameters();
  std::string_view rest = all.View();
  const std::string key = std::string(name.View()) + "=";
  while (!rest.empty()) {
    // The search begins past the first separator so the one leading the current setting is not
    // found again; next is then the start of the following setting, or npos for the last.
    const std::size_t next = rest.find(kSeparator, kSeparator.size());
    std::string_view setting = rest.substr(0, next);
    if (setting.substr(0, kSeparator.size()) == kSeparator) setting.remove_prefix(kSeparator.size());
    // The key includes "=", so the name "b" does not match "bg=0xeeeeee", while "loop" matches
    // "loop=yes" and returns "yes". An empty name gives the key "=", which matches nothing.
    if (setting.substr(0, key.size()) == key) return Text(std::string(setting.substr(key.size())));
    if (next == std::string_view::npos) break;
    // The remaining view keeps its leading separator, which the next turn strips.
    rest.remove_prefix(next);
  }
  return Text();
}

unsigned PlayerParameterColor(const Text& name, unsigned fallback) {
  const Text setting = PlayerParameter(name);  // the view below reads it
  const std::string_view value = setting.View();
  // Only "0x" followed by six digits is accepted: "0xeeeeee" gives 0xEEEEEE, while "yes" or a
  // three-digit colour yields the fallback.
  if (value.size() != 8 || value.substr(0, 2) != "0x") return fallback;
  unsigned color = 0;
  for (const char c : value.substr(2)) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return fallback;
    color = color * 16 + static_cast<unsigned>(digit);
  }
  return color;
}

PreviewContent PreparePreview(AnalysisSession* session) {
  PreviewContent content;
  content.caption = ConcatText(
      {"正在试听："_gbk, session->facts.name.gbk, " - ", config::kPublisherSiteName});
  // The lyrics box shows the mobile page the record holds, which a hand-picked box
  // leaves from the last automatic analysis.
  session->LyricsMarkup = ExtractLyrics(session->MobilePageText);
  // LyricsText is derived from the markup just stored, so the two fields stay in step.
  session->LyricsText = LyricsTextOf(session->LyricsMarkup);
  content.lyrics = session->LyricsText;
  return content;
}

WindowPosition CentredPosition(int screenWidth, int screenHeight, int width, int height) {
  // Integer division truncates toward zero: a screen of 1920 and a width of 801 give 559; a window
  // wider than the screen gets a negative corner, since (800 - 1000) / 2 = -100.
  return {(screenWidth - width) / 2, (screenHeight - height) / 2};
}

std::vector<int> LayoutTabOrder(const WindowDescription& window) {
  std::vector<int> order;
  for (int i = 0; i < window.controlCount; ++i) {
    if (window.controls[i].settings & kTabStop) order.push_back(i);
  }
  const auto row = [&window](int i) { return window.controls[i]; };
  // The stable sort keeps creation order among controls with equal tops.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return row(a).top < row(b).top; });
  // Each row starts at its topmost control and takes those that begin above its bottom.
  for (auto first = order.begin(); first != order.end();) {
    const int bottom = row(*first).top + row(*first).height;
    // A control at top 10 joins a row whose first control sits at top 9 with height 22, since 10
    // is below the bottom of 31; the first control with a top of 31 or more starts the next row.
    const auto end = std::find_if(first, order.end(), [&](int i) { return row(i).top >= bottom; });
    // Within a row the order follows the left edge; equal lefts keep their order by top.
    std::stable_sort(first, end, [&](int a, int b) { return row(a).left < row(b).left; });
    first = end;
  }
  return order;
}

}  // namespace lumivo
