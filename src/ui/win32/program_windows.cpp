#include "ui/win32/program_windows.h"

#include <string_view>

#include "resource_ids.h"
#include "ui/actions.h"
#include "ui/win32/controls.h"
#include "ui/win32/platform.h"
#include "ui/win32/wide_text.h"

namespace lumivo {

static_assert(std::string_view(kBannerResource) == LUMIVO_BANNER_IMAGE,
              "the picture box names the banner as the resources do");

MainWindow::MainWindow(MainWindowOptions options)
    : DescribedWindow(kMainWindow),
      session_(options.session != nullptr ? options.session : &ProgramSession()),
      options_(std::move(options)) {}

void MainWindow::OnCreated() {
  if (options_.created) options_.created();
}

void MainWindow::OnControlEvent(int index) {
  switch (Description().controls[index].action) {
    case Action::kAnalyzeSong:
      AnalyzeSong(session_, *this, options_.fetch);
      return;
    case Action::kCopyInfo:
      CopyInfo();
      return;
    case Action::kCopyExternalLink:
      CopyExternalLink();
      return;
    case Action::kOpenPreview:
      OpenPreview();
      return;
    case Action::kOpenSupportPage:
      Open(SupportPageAddress());
      return;
    case Action::kOpenHelpPage:
      Open(HelpPageAddress());
      return;
    case Action::kOpenToolPage:
      Open(ToolPageAddress());
      return;
    case Action::kSelectMode:
      SelectMode(index);
      return;
    case Action::kNone:
      return;
  }
}

HWND MainWindow::ModeBoxControl(ModeBox box) const {
  for (const auto& entry : kModeBoxControls) {
    if (entry.box == box) return Control(entry.name);
  }
  return nullptr;
}

void MainWindow::SelectMode(int clickedIndex) {
  const char* clickedName = Description().controls[clickedIndex].name;
  for (const auto& entry : kModeBoxControls) {
    if (std::string_view(entry.name) != clickedName) continue;
    // BM_SETCHECK raises no click, so the handlers never call one another.
    for (ModeBox cleared : SelectModeFor(entry.box).cleared) {
      SendMessageW(ModeBoxControl(cleared), BM_SETCHECK, BST_UNCHECKED, 0);
    }
    return;
  }
}

void MainWindow::Open(const Text& address) {
  if (options_.openInBrowser) {
    options_.openInBrowser(address);
  } else {
    OpenInBrowser(address);
  }
}

void MainWindow::CopyInfo() {
  SetClipboardText(CopyInfoText(ReadWindowText(Control(control_names::kInfo))));
}

void MainWindow::CopyExternalLink() { SetClipboardText(CopyExternalLinkText(*session_)); }

void MainWindow::OpenPreview() {
  if (!PreviewGateOpen(*session_)) {
    ShowMessage(PreviewGateMessage());
    return;
  }
  PreviewWindow preview(session_);
  LoadWindow(&preview, true);
}

Text MainWindow::ReadAddress() { return ReadWindowText(Control(control_names::kAddress)); }

bool MainWindow::IsChecked(ModeBox box) {
  return SendMessageW(ModeBoxControl(box), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void MainWindow::SetInfoText(const Text& text) {
  WriteWindowText(Control(control_names::kInfo), text);
}

void MainWindow::AppendInfoText(const Text& text) {
  AppendText(Control(control_names::kInfo), text);
}

PreviewWindow::PreviewWindow(AnalysisSession* session)
    : DescribedWindow(kPreviewWindow), session_(session) {}

void PreviewWindow::OnCreated() {
  const PreviewContent content = PreparePreview(session_);
  WriteWindowText(Handle(), content.caption);
  SetBrowserAddress(Control(control_names::kBrowser), content.playerAddress);
  WriteWindowText(Control(control_names::kLyrics), content.lyrics);
}

}  // namespace lumivo
