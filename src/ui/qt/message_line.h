// A status line that shows its whole message: wrapped at word boundaries where there
// are any and anywhere inside a long address or path, which QLabel would let run out
// of sight.
#pragma once

#include <QLabel>

namespace lumivo::qt {

class MessageLine final : public QLabel {
  Q_OBJECT
 public:
  explicit MessageLine(QWidget* parent = nullptr);
  // The height that the text needs at `width`.
  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return true; }
  // True when every line of the text lies inside the label.
  bool Fits() const { return heightForWidth(contentsRect().width()) <= contentsRect().height(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace lumivo::qt
