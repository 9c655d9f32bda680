// The controls of a window description, built as Qt widgets at the table's places.
#pragma once

#include <QLabel>
#include <QWidget>

#include <functional>
#include <vector>

#include "ui/window_description.h"

namespace lumivo::qt {

// The table gives outer sizes as Windows draws a fixed single frame: three pixels on
// each side and a title bar of twenty. Here the window manager draws the frame, so the
// client area gets what is left.
inline constexpr int kFrameWidth = 3;
inline constexpr int kTitleBarHeight = 20;
QSize ClientSize(const WindowDescription& window);

// The picture box: shows its image and reports the left button's press, not the release.
class PictureBox final : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;

 signals:
  void pressed();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

// The Qt resource that stands for the table's resource name; empty when unknown.
QString ImageResource(const char* resourceName);

// Builds every row of `window` as a child of `parent`, in creation order, and calls
// `onEvent` with a row's index when the event of its row happens. Edit boxes are
// QPlainTextEdit (multi-line) or QLineEdit; the browser row is an empty QWidget that
// holds the strip's place for whatever the window puts there.
std::vector<QWidget*> CreateControls(const WindowDescription& window, QWidget* parent,
                                     const std::function<void(int)>& onEvent);

// Frame, title-bar buttons, fixed client size, caption, default font; centred on the
// screen by the table's rule.
void SetUpWindow(const WindowDescription& window, QWidget* widget, int extraHeight = 0);

}  // namespace lumivo::qt
