/*
 * Turns a window description table into Qt widgets. CreateControls walks the rows in order and
 * builds each one through CreateControl by its kind. It then applies the row's name, geometry and
 * tab-stop bit, and wires the row's event to onEvent with the row's index. SetUpWindow sizes the
 * top-level widget to the table's client area plus any extra height and centres it on the primary
 * screen. Picture rows find their image through ImageResource in kImages, and PictureBox turns a
 * left press into its pressed signal.
 */
#include "ui/qt/described_controls.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <limits>
#include <string_view>

#include "ui/actions.h"
#include "ui/qt/qt_text.h"

namespace lumivo::qt {
namespace {

// Pairs a resource name as the table writes it with a Qt resource path; ImageResource compares the
// names by content, not by pointer.
struct ImageEntry {
  const char* resourceName;
  const char* qtResource;
};
constexpr ImageEntry kImages[] = {
    {kBannerResource, ":/lumivo/banner.jpg"},
};

// Windows draws these with its default GUI font, 11 to 12 pixels high; the table's
// sizes leave room for that and no more.
constexpr int kFontPixelSize = 12;

QWidget* CreateControl(const ControlDescription& row, QWidget* parent) {
  switch (row.kind) {
    case ControlKind::kPicture: {
      auto* box = new PictureBox(parent);
      // An unknown name gives an empty path and so a null pixmap: the label shows nothing.
      box->setPixmap(QPixmap(ImageResource(row.text)));
      box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      // settings is a bit set: the frame is drawn unless kNoBorder is among its bits.
      if (!(row.settings & kNoBorder)) box->setFrameShape(QFrame::Box);
      return box;
    }
    case ControlKind::kButton: {
      auto* button = new QPushButton(ToQString(row.text), parent);
      button->setAutoDefault(false);  // none is the default button
      return button;
    }
    case ControlKind::kCheckBox: {
      auto* box = new QCheckBox(ToQString(row.text), parent);
      box->setChecked((row.settings & kChecked) != 0);
      return box;
    }
    case ControlKind::kEdit: {
      if (row.settings & kMultiLine) {
        auto* box = new QPlainTextEdit(parent);
        box->setPlainText(ToBoxText(row.text));
        box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Text wraps at the widget's width, so no horizontal bar is ever needed; the vertical one
        // is shown only for rows with kVerticalScroll.
        box->setVerticalScrollBarPolicy((row.settings & kVerticalScroll) ? Qt::ScrollBarAlwaysOn
                                                                         : Qt::ScrollBarAlwaysOff);
        // Tab moves the focus on instead of typing a tab character, so the tab order passes
        // through the box.
        box->setTabChangesFocus(true);
        return box;
      }
      auto* box = new QLineEdit(ToQString(row.text), parent);
      box->setMaxLength(std::numeric_limits<int>::max());  // no length limit
      // A long text shows its beginning, not its end.
      box->setCursorPosition(0);
      return box;
    }
    case ControlKind::kBrowser:
      return new QWidget(parent);
  }
  // Reached only for a kind outside the cases above; callers still get a widget, never null.
  return new QWidget(parent);
}

}  // namespace

QSize ClientSize(const WindowDescription& window) {
  // Example: a table window of 400 x 300 gives a client area of 394 x 274 (400 - 6, 300 - 20 - 6).
  return {window.width - 2 * kFrameWidth, window.height - kTitleBarHeight - 2 * kFrameWidth};
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit pressed();
  // The base handler still runs, so QLabel keeps its own press handling.
  QLabel::mousePressEvent(event);
}

QString ImageResource(const char* resourceName) {
  for (const ImageEntry& entry : kImages) {
    if (std::string_view(entry.resourceName) == resourceName) return entry.qtResource;
  }
  return {};
}

std::vector<QWidget*> CreateControls(const WindowDescription& window, QWidget* parent,
                                     const std::function<void(int)>& onEvent) {
  std::vector<QWidget*> controls;
  // The index i is the row's place both in window.controls and in the returned vector.
  for (int i = 0; i < window.controlCount; ++i) {
    const ControlDescription& row = window.controls[i];
    QWidget* control = CreateControl(row, parent);
    control->setObjectName(ToQString(row.name));
    control->setGeometry(row.left, row.top, row.width, row.height);
    // A row without kTabStop gets NoFocus: neither Tab nor a click gives it the focus.
    control->setFocusPolicy((row.settings & kTabStop) ? Qt::StrongFocus : Qt::NoFocus);
    if (row.event == ControlEvent::kClicked) {
      // qobject_cast yields null for kinds that are not buttons, so a kClicked row of another kind
      // gets no connection.
      if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        // The lambda holds its own copy of onEvent and the index; parent is the context, so the
        // connection ends when parent is destroyed.
        QObject::connect(button, &QAbstractButton::clicked, parent, [onEvent, i] { onEvent(i); });
      }
    } else if (row.event == ControlEvent::kLeftButtonDown) {
      if (auto* picture = qobject_cast<PictureBox*>(control)) {
        QObject::connect(picture, &PictureBox::pressed, parent, [onEvent, i] { onEvent(i); });
      }
    }
    controls.push_back(control);
  }
  return controls;
}

void SetUpWindow(const WindowDescription& window, QWidget* widget, int extraHeight) {
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  // Without a maximize hint the frame offers no maximize button, which fits the fixed size set
  // below.
  if (window.minimizeBox) flags |= Qt::WindowMinimizeButtonHint;
  widget->setWindowFlags(flags);
  widget->setWindowTitle(ToQString(window.caption));
  QFont font = widget->font();
  font.setPixelSize(kFontPixelSize);
  widget->setFont(font);
  const QSize client = ClientSize(window) + QSize(0, extraHeight);
  widget->setFixedSize(client);
  // Qt places windows in device-independent pixels: the table's 96-DPI pixels grow
  // with the screen's scale.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    // Centring uses the outer size from the table, plus extraHeight, not the client size.
    const WindowPosition at = CentredPosition(area.width(), area.height(), window.width,
                                              window.height + extraHeight);
    // The screen's top-left is added, so a primary screen that does not start at the origin still
    // gets the window centred on it.
    widget->move(area.left() + at.left, area.top() + at.top);
  }
}

}  // namespace lumivo::qt
