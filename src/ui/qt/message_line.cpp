/*
 * Lays out and paints the label's plain text with one wrap option, so that the height reported for
 * a width matches what paintEvent draws. Lines break at word boundaries, and anywhere inside a
 * word that is too long for the line.
 */
#include "ui/qt/message_line.h"

#include <QPainter>
#include <QTextLayout>

namespace lumivo::qt {
namespace {

QTextOption WrapOption(Qt::Alignment alignment) {
  QTextOption option(alignment);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  return option;
}

}  // namespace

MessageLine::MessageLine(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

int MessageLine::heightForWidth(int width) const {
  QTextLayout layout(text(), font());
  layout.setTextOption(WrapOption(alignment()));
  layout.beginLayout();
  qreal height = 0;
  // Each line gets the full width. A word wider than the width is split rather than overflowing,
  // so every drawn line counts in the height.
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    height += line.height();
  }
  layout.endLayout();
  return qCeil(height);
}

void MessageLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(foregroundRole()));
  painter.drawText(QRectF(contentsRect()), text(), WrapOption(alignment()));
}

}  // namespace lumivo::qt
