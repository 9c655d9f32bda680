#include "ui/qt/qt_text.h"

#include <string>

#include "text/encoding.h"

namespace lumivo::qt {
namespace {

// Noncharacters: no GBK character maps to them, and they never reach a file. Not U+FDD0
// and U+FDD1, which the Qt text document uses for its frames.
constexpr char16_t kLoneCarriageReturn = u'\uFDEE';
constexpr char16_t kLoneLineFeed = u'\uFDEF';

}  // namespace

QString ToQString(const Text& text) { return Utf8ToQString(GbkToUtf8(text)); }

Text FromQString(const QString& text) { return Utf8ToGbkText(QStringToUtf8(text)); }

QString Utf8ToQString(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string QStringToUtf8(const QString& text) { return text.toStdString(); }

QString ToBoxText(const Text& text) {
  const QString wide = ToQString(text);
  QString out;
  out.reserve(wide.size());
  for (qsizetype i = 0; i < wide.size(); ++i) {
    const QChar c = wide[i];
    if (c == u'\r' && i + 1 < wide.size() && wide[i + 1] == u'\n') {
      out += u'\n';
      ++i;
    } else if (c == u'\r') {
      out += QChar(kLoneCarriageReturn);
    } else if (c == u'\n') {
      out += QChar(kLoneLineFeed);
    } else {
      out += c;
    }
  }
  return out;
}

Text FromBoxText(const QString& text) {
  QString out;
  out.reserve(text.size() + text.size() / 16);
  for (const QChar c : text) {
    // The text box ends its paragraphs with U+2029 in some of its answers.
    if (c == u'\n' || c == QChar::ParagraphSeparator) {
      out += u"\r\n";
    } else if (c == QChar(kLoneCarriageReturn)) {
      out += u'\r';
    } else if (c == QChar(kLoneLineFeed)) {
      out += u'\n';
    } else {
      out += c;
    }
  }
  return FromQString(out);
}

}  // namespace lumivo::qt
