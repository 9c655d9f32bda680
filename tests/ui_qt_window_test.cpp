// The Linux main window, offscreen, against the demo site: built from the table, its
// actions, and analyses that run beside the window with the box's text byte for byte
// what lumivo-cli analyze --raw prints.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTranslator>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "analysis_demo_site.h"
#include "download/lyrics.h"
#include "http/request.h"
#include "text/encoding.h"
#include "lumivo_config.h"
#include "text/gbk_literal.h"
#include "ui/actions.h"
#include "ui/qt/described_controls.h"
#include "ui/qt/main_window.h"
#include "ui/qt/preview_window.h"
#include "ui/qt/qt_text.h"
#include "ui/window_description.h"

namespace lumivo::qt {
namespace {

using namespace literals;

// Gives the configured site domain as a std::string, so the addresses below can be built with
// plain string concatenation.
std::string Domain() { return config::kSiteDomain; }
std::string Song(const std::string& category, const std::string& number) {
  return "http://" + category + "." + Domain() + "/" + number + ".html";
}

// Holds every request until the test lets it through, then sends it to the demo site.
class Gate {
 public:
  // Sets the flag under the lock and wakes every thread blocked in Wait. Nothing ever clears
  // open_, so a Gate opens once and stays open, and any later Wait returns at once.
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Blocks the calling thread, which is the window's analysis worker in these tests, until Open
  // has run. The predicate form checks open_ again after each wakeup, so a spurious wakeup or a
  // Wait that comes after Open behaves correctly.
  void Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // Starts closed. Every request made through a gated fetcher stalls until the test calls Open.
  bool open_ = false;
};

}  // namespace

// QTest runs each private slot as one test. A slot ending in _data supplies rows, and the slot
// with the same name runs once per row. One demo site, started in initTestCase, serves every test.
class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  // Created in initTestCase and deleted in cleanupTestCase. route_ points every fetcher and every
  // lumivo-cli run at the same loopback port.
  test_servers::DemoSite* site_ = nullptr;
  ConnectTo route_;

  // Captures a copy of route_, so the fetcher does not depend on the test object once it has been
  // handed to a window's worker.
  PageFetcher SiteFetch() const {
    return [route = route_](const Text& address) { return FetchPageText(address, &route); };
  }
  // The site's pages, each held until the test opens `gate`.
  PageFetcher GatedFetch(Gate& gate) const {
    // Holds the gate by reference, so the Gate must outlive every call the worker makes. The
    // worker blocks in gate.Wait before the real fetch, which keeps the analysis running for as
    // long as the test wants.
    return [&gate, site = SiteFetch()](const Text& address) {
      gate.Wait();
      return site(address);
    };
  }

  // Looks a control up by its described name. qobject_cast yields null when the control is not a
  // T.
  template <typename T>
  static T* ControlOf(MainWindow& window, const char* name) {
    return qobject_cast<T*>(window.Control(name));
  }

  // Clicks the middle of the named control, going through the same event path as a user's click.
  static void Click(MainWindow& window, const char* name) {
    QTest::mouseClick(window.Control(name), Qt::LeftButton);
  }

  // Checks exactly the box of `mode` ("none": no box) by clicking, as a user would.
  static void ChooseMode(MainWindow& window, const std::string& mode) {
    // Pairs each mode word that ChooseMode accepts with the name of its check box.
    struct Entry {
      const char* mode;
      const char* name;
    };
    const Entry entries[] = {{"auto", control_names::kAuto},
                             {"original", control_names::kOriginal},
                             {"cover", control_names::kCover},
                             {"accompaniment", control_names::kAccompaniment}};
    // First pass: clicks the wanted box only if it is unchecked. A mode word that matches no
    // entry, such as "none", clicks nothing here.
    for (const Entry& e : entries) {
      if (mode == e.mode && !ControlOf<QCheckBox>(window, e.name)->isChecked()) {
        Click(window, e.name);
      }
    }
    // Second pass: clicks every other box that is still checked. This leaves only the wanted box
    // checked, whether or not checking one box already cleared the others.
    for (const Entry& e : entries) {
      if (mode != e.mode && ControlOf<QCheckBox>(window, e.name)->isChecked()) {
        Click(window, e.name);
      }
    }
  }

  // Presses 获取 for `address`; waits for the end unless told not to.
  static void Analyze(MainWindow& window, const std::string& address, bool wait = true) {
    // Writes the address straight into the field, as if it had been pasted, before pressing the
    // button.
    QLineEdit* box = ControlOf<QLineEdit>(window, control_names::kAddress);
    box->setText(QString::fromStdString(address));
    // The spy is attached before the click, so a finish signalled during the click is still
    // counted.
    QSignalSpy finished(&window, &MainWindow::analysisFinished);
    Click(window, "按钮1"_gbk);
    // A failing QVERIFY returns only from this helper. The failure is still recorded for the
    // calling test. With wait false, the analysis is still running when this returns.
    if (wait) QVERIFY(finished.wait(30000));
  }

  // Runs lumivo-cli with the same mode word and the same --connect-to route, so both programs read
  // the same demo-site pages.
  std::string CliRaw(const std::string& mode, const std::string& address) const {
    // Stays -1 unless RunProgram reports a status, and then CliRaw returns the failure message.
    int status = -1;
    const std::string out = test_servers::RunProgram(
        LUMIVO_CLI, "analyze --raw --mode " + mode + " --connect-to 127.0.0.1:" +
                        std::to_string(route_.port) + " " + address,
        &status);
    // 1: a request failed or was answered with 400 or above; the box is printed all the same.
    if (status != 0 && status != 1) return "lumivo-cli failed with status " + std::to_string(status);
    return out;
  }

 private slots:
  // Starts the shared demo site once for the whole run. A port of 0 means it did not start.
  void initTestCase() {
    site_ = new test_servers::DemoSite();
    QVERIFY2(site_->port() != 0, "the demo site did not start");
    route_ = ConnectTo{"127.0.0.1", site_->port()};
  }
  // Stops the demo site after the last test.
  void cleanupTestCase() { delete site_; }

  // Checks the built window against the kMainWindow description, one control at a time.
  void windowAsTheTableSays() {
    AnalysisSession session;
    MainWindow window({&session});
    QCOMPARE(FromQString(window.windowTitle()), Text(kMainWindow.caption));
    // The width must match the described client width exactly. The height must only be at least as
    // tall as the description.
    QCOMPARE(window.size().width(), ClientSize(kMainWindow).width());
    QVERIFY(window.size().height() >= ClientSize(kMainWindow).height());
    QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    // Each described row must map to an enabled control with that object name and the row's exact
    // geometry.
    for (int i = 0; i < kMainWindow.controlCount; ++i) {
      const ControlDescription& row = kMainWindow.controls[i];
      const QByteArray name = ToQString(row.name).toUtf8();
      QWidget* control = window.Control(row.name);
      QVERIFY2(control != nullptr, name);
      QVERIFY2(control->objectName() == ToQString(row.name), name);
      QVERIFY2(control->geometry() == QRect(row.left, row.top, row.width, row.height), name);
      QVERIFY2(control->isEnabled(), name);
      // Only rows marked kTabStop may have StrongFocus, and each of them must have it.
      QVERIFY2((control->focusPolicy() == Qt::StrongFocus) == ((row.settings & kTabStop) != 0),
               name);
      Text shown;
      switch (row.kind) {
        case ControlKind::kButton:
          shown = FromQString(static_cast<QPushButton*>(control)->text());
          // Every button must have autoDefault off.
          QVERIFY2(!static_cast<QPushButton*>(control)->autoDefault(), name);
          break;
        case ControlKind::kCheckBox:
          shown = FromQString(static_cast<QCheckBox*>(control)->text());
          QVERIFY2(static_cast<QCheckBox*>(control)->isChecked() == ((row.settings & kChecked) != 0),
                   name);
          break;
        case ControlKind::kEdit:
          if (row.settings & kMultiLine) {
            // A multi-line box goes through FromBoxText, so its text is compared as the table's
            // bytes with the table's line ends.
            shown = FromBoxText(static_cast<QPlainTextEdit*>(control)->toPlainText());
          } else {
            shown = FromQString(static_cast<QLineEdit*>(control)->text());
          }
          break;
        case ControlKind::kPicture: {
          // A picture has no text of its own. Only its pixmap size is checked, and its row text
          // stands in as what is shown so the common comparison below passes.
          const QPixmap picture = static_cast<QLabel*>(control)->pixmap();
          QVERIFY2(picture.size() == QSize(400, 90), name);
          shown = row.text;
          break;
        }
        case ControlKind::kBrowser:
          shown = row.text;
          break;
      }
      // Buttons, boxes and fields must show exactly the row's text.
      QVERIFY2(shown == Text(row.text), name);
    }
    // A fresh window starts with no status message and a hidden busy indicator.
    QVERIFY(window.StatusLine()->text().isEmpty());
    QVERIFY(window.BusyIndicator()->isHidden());
  }

  // The Windows box keeps lone carriage returns and line feeds; so does this one.
  void boxTextComesBackByteForByte_data() {
    // Each row is a raw GBK byte string, with line ends mixed in the ways a Windows box can hold
    // them.
    QTest::addColumn<QByteArray>("gbk");
    QTest::newRow("lines") << QByteArray("a\r\nb\r\n");
    QTest::newRow("lone CR, lone LF") << QByteArray("\na\rb\n\r");
    QTest::newRow("CR before CR LF") << QByteArray("a\r\r\n\r\n");
    QTest::newRow("GBK and tabs") << QByteArray::fromStdString(std::string("\t歌词\r\n  小城"_gbk));
    QTest::newRow("empty") << QByteArray();
  }
  void boxTextComesBackByteForByte() {
    QFETCH(QByteArray, gbk);
    // The Text is built from an explicit length, so the empty row gives an empty Text and no byte
    // is dropped.
    const Text text(std::string_view(gbk.constData(), static_cast<std::size_t>(gbk.size())));
    QPlainTextEdit box;
    // Fills the box with setPlainText and reads it back. The bytes must survive the round trip
    // unchanged.
    box.setPlainText(ToBoxText(text));
    QCOMPARE(FromBoxText(box.toPlainText()), text);
    box.clear();
    // Fills the box a second way, by insertion into a cleared box. It must give the same bytes.
    box.insertPlainText(ToBoxText(text));
    QCOMPARE(FromBoxText(box.toPlainText()), text);
  }

  void selectMode_data() {
    // Each row lists the boxes to click in order, then the one box expected to stay checked, or
    // empty for none.
    QTest::addColumn<QStringList>("clicks");  // names of boxes clicked in order
    QTest::addColumn<QString>("checked");     // the one box left checked, or empty
    const QString a = ToQString(control_names::kAuto), o = ToQString(control_names::kOriginal),
                  c = ToQString(control_names::kCover),
                  b = ToQString(control_names::kAccompaniment);
    QTest::newRow("original clears auto") << QStringList{o} << o;
    QTest::newRow("cover after original") << QStringList{o, c} << c;
    QTest::newRow("accompaniment") << QStringList{b} << b;
    QTest::newRow("back to auto") << QStringList{c, a} << a;
    // The clicked box toggles: clicking the checked one leaves all four unchecked.
    QTest::newRow("original twice") << QStringList{o, o} << QString();
    // A fresh window starts with auto checked, so one click on it leaves no box checked.
    QTest::newRow("auto once, unchecked") << QStringList{a} << QString();
  }
  void selectMode() {
    QFETCH(QStringList, clicks);
    QFETCH(QString, checked);
    AnalysisSession session;
    MainWindow window({&session});
    for (const QString& name : clicks) {
      QTest::mouseClick(window.findChild<QCheckBox*>(name), Qt::LeftButton);
    }
    // An empty expected name matches no box, so every box must be unchecked in those rows.
    for (const ModeBoxControl& entry : kModeBoxControls) {
      const QString name = ToQString(entry.name);
      QCOMPARE(window.findChild<QCheckBox*>(name)->isChecked(), name == checked);
    }
  }

  // Each row gives a mode word for ChooseMode and an address to analyze. "none" unchecks every
  // box.
  void analysisEqualsTheCommandLine_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("address");
    const auto row = [](const char* name, const char* mode, const std::string& address) {
      QTest::newRow(name) << mode << QString::fromStdString(address);
    };
    row("auto original", "auto", Song("yc", "10010001"));
    row("auto cover", "auto", Song("fc", "12915587"));
    row("auto accompaniment", "auto", Song("bz", "20020001"));
    row("auto, a name with an entity", "auto", Song("yc", "10010002"));
    row("original box", "original", Song("yc", "10010003"));
    row("cover box", "cover", Song("fc", "12915588"));
    row("accompaniment box", "accompaniment", Song("bz", "20020002"));
    // "xx" is a category the demo site has no songs for.
    row("auto, unknown category", "auto", "http://xx." + Domain() + "/1.html");
    row("no box", "none", Song("yc", "10010001"));
  }
  // The window's box must hold, byte for byte, what lumivo-cli analyze --raw prints for the same
  // mode and address.
  void analysisEqualsTheCommandLine() {
    QFETCH(QString, mode);
    QFETCH(QString, address);
    AnalysisSession session;
    MainWindow window({&session, SiteFetch()});
    ChooseMode(window, mode.toStdString());
    Analyze(window, address.toStdString());
    const std::string want = CliRaw(mode.toStdString(), address.toStdString());
    QCOMPARE(window.InfoText().Str(), want);
    // After the finish, the busy indicator is hidden again and the button accepts a new press.
    QVERIFY(window.BusyIndicator()->isHidden());
    QVERIFY(window.Control("按钮1"_gbk)->isEnabled());
  }

  // The real request's failures go to the status line, never into the box.
  void failedRequestIsNamedUnderTheBox_data() {
    // siteRunning false sends the request to a port nobody is listening on.
    QTest::addColumn<bool>("siteRunning");
    QTest::addColumn<QString>("address");
    // The expected status line is the request-failed prefix plus the address, followed directly by
    // the reason.
    QTest::addColumn<QString>("status");  // how the line begins; empty: no line
    QTest::addColumn<QString>("reason");
    const QString song = QString::fromStdString(Song("fc", "12915587"));
    const QString missing = QString::fromStdString(Song("fc", "99999999"));
    const QString failed = ToQString("请求失败："_gbk);
    QTest::newRow("went through") << true << song << QString() << QString();
    QTest::newRow("no server") << false << song << failed + song
                               << ToQString("（未能连接服务器）"_gbk);
    QTest::newRow("missing page") << true << missing << failed + missing
                                  << ToQString("（服务器返回 404）"_gbk);
  }
  void failedRequestIsNamedUnderTheBox() {
    QFETCH(bool, siteRunning);
    QFETCH(QString, address);
    QFETCH(QString, status);
    QFETCH(QString, reason);
    // Starts from the shared route and only changes its port in the "no server" row.
    ConnectTo route = route_;
    if (!siteRunning) {
      // Port 0 lets the system choose a free port. The server is destroyed at the end of this
      // block, so the port is closed and a connection to it is refused.
      QTcpServer closed;  // a port that nobody listens on once it is closed
      QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
      route.port = closed.serverPort();
    }
    AnalysisSession session;
    MainWindowOptions options{&session};
    options.connectTo = route;
    MainWindow window(std::move(options));
    Analyze(window, address.toStdString());
    const QString line = window.StatusLine()->text();
    // An empty expected line means the request succeeded and the status line must stay empty.
    if (status.isEmpty()) {
      QVERIFY2(line.isEmpty(), qPrintable(line));
    } else {
      // The prefix check allows more text after the reason, but the line must stay a single line
      // that is fully visible.
      QVERIFY2(line.startsWith(status + reason), qPrintable(line));
      QVERIFY(!line.contains('\n'));
      // The whole message is in sight, not cut off at the line's end.
      QVERIFY2(window.StatusLine()->Fits(), qPrintable(line));
      QVERIFY(!window.InfoText().Str().empty());  // the box still gets its lines
      // The failure is reported under the box. The box keeps its analysis lines and holds no
      // failure text.
      QVERIFY(!ToBoxText(window.InfoText()).contains(ToQString("请求失败"_gbk)));
    }
  }

  // Shows the window staying responsive while its worker is blocked on the gate.
  void answersInputWhileTheAnalysisWaits() {
    AnalysisSession session;
    Gate gate;
    MainWindow window({&session, GatedFetch(gate)});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* info = ControlOf<QPlainTextEdit>(window, control_names::kInfo);
    std::vector<QString> states;
    // Records every state the info box passes through. The states are checked after the finish.
    connect(info, &QPlainTextEdit::textChanged, this,
            [&] { states.push_back(info->toPlainText()); });

    ControlOf<QLineEdit>(window, control_names::kAddress)
        ->setText(QString::fromStdString(Song("fc", "12915587")));
    QSignalSpy finished(&window, &MainWindow::analysisFinished);
    Click(window, "按钮1"_gbk);
    // The request waits; the window goes on answering.
    QCOMPARE(ControlOf<QPushButton>(window, "按钮1"_gbk)->text(), ToQString("取消"_gbk));
    QVERIFY(window.BusyIndicator()->isVisible());
    QCOMPARE(window.StatusLine()->text(), ToQString("正在获取…"_gbk));
    QTest::keyClicks(window.Control(control_names::kInfo), "typed");
    // Typing reaches the box while the request waits, so the window's event loop is still running.
    QCOMPARE(info->toPlainText(), QString("typed"));
    // Enter in the address field starts no second analysis.
    QTest::keyClick(window.Control(control_names::kAddress), Qt::Key_Return);
    // Enter in the address field must leave the single running analysis in place. The finish count
    // of 1 checked later confirms that no second analysis ran.
    QVERIFY(window.AnalysisRunning());

    // Lets the held request through to the demo site.
    gate.Open();
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(ControlOf<QPushButton>(window, "按钮1"_gbk)->text(), ToQString("获取"_gbk));
    QVERIFY(window.BusyIndicator()->isHidden());
    QVERIFY2(window.StatusLine()->text().isEmpty(), qPrintable(window.StatusLine()->text()));
    // The lines came one at a time after the box was emptied, each state a prefix of
    // the next.
    const std::string want = CliRaw("auto", Song("fc", "12915587"));
    QCOMPARE(window.InfoText().Str(), want);
    // Finds the last empty state, which is where the analysis emptied the box, including the text
    // typed above, before writing its lines.
    int fromEmpty = 0;
    for (std::size_t i = 0; i < states.size(); ++i) {
      if (states[i].isEmpty()) fromEmpty = static_cast<int>(i);
    }
    // More than five states after the emptying means the lines arrived in several steps, not all
    // at once.
    QVERIFY(states.size() - fromEmpty > 5);
    // Each later state must extend the one before it and be strictly longer, so lines are only
    // appended and never rewritten.
    for (std::size_t i = fromEmpty + 1; i < states.size(); ++i) {
      QVERIFY(states[i].startsWith(states[i - 1]));
      QVERIFY(states[i].size() > states[i - 1].size());
    }
  }

  // Tests the copy buttons named "按钮2" and "按钮4" against the clipboard.
  void copyActions() {
    AnalysisSession session;
    MainWindow window({&session, SiteFetch()});
    QClipboard* clipboard = QGuiApplication::clipboard();

    // Line ends on a Linux clipboard are LF alone.
    const auto lf = [](std::string text) {
      for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.erase(at, 1);
      }
      return text;
    };
    // Before any analysis: the trailer alone; no link, so the clipboard keeps its text
    // and the status line says why.
    Click(window, "按钮2"_gbk);
    QCOMPARE(FromQString(clipboard->text()).Str(), lf(InfoTrailer().Str()));
    QVERIFY(!clipboard->text().contains('\r'));
    clipboard->setText("something");
    // With no link yet, copying the link leaves the clipboard's old text, and the status line says
    // the clipboard was not changed.
    Click(window, "按钮4"_gbk);
    QCOMPARE(clipboard->text(), QString("something"));
    QVERIFY(window.StatusLine()->text().contains(ToQString("剪贴板未改变"_gbk)));

    Analyze(window, Song("yc", "10010001"));
    QVERIFY(!session.ExternalLink.Str().empty());
    // After an analysis, the link button copies exactly the session's ExternalLink.
    Click(window, "按钮4"_gbk);
    QCOMPARE(FromQString(clipboard->text()).Str(), session.ExternalLink.Str());
    // What the user typed into the box is copied as typed.
    auto* info = ControlOf<QPlainTextEdit>(window, control_names::kInfo);
    // Appends "!" at the end of the box's text, as a user would type it.
    info->moveCursor(QTextCursor::End);
    QTest::keyClicks(info, "!");
    Click(window, "按钮2"_gbk);
    const std::string lines = CliRaw("auto", Song("yc", "10010001"));
    // The copy is the box as typed, followed by the trailer, with every line end converted to LF.
    QCOMPARE(FromQString(clipboard->text()).Str(), lf(lines + "!" + InfoTrailer().Str()));
  }

  // The fourth option is a preview factory. It counts its calls and returns a plain top-level
  // widget in place of the real preview.
  void previewGate() {
    AnalysisSession session;
    int previews = 0;
    MainWindow window({&session, SiteFetch(), {}, [&](AnalysisSession*, QWidget* owner) {
                         ++previews;
                         return new QWidget(owner, Qt::Window);
                       }});
    window.show();
    // Before any analysis, the preview button shows a message box instead of opening a preview.
    Click(window, "按钮3"_gbk);
    // The box is read right after the click returns, so the window must show it modally without
    // blocking in the click.
    auto* message = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    QVERIFY(message != nullptr);
    QCOMPARE(FromQString(message->text()), PreviewGateMessage());
    QCOMPARE(FromQString(message->windowTitle()), MessageCaption());
    QCOMPARE(message->icon(), QMessageBox::NoIcon);
    QCOMPARE(previews, 0);
    message->close();

    // After an analysis, the preview button calls the factory once and shows its widget as the
    // active modal window.
    Analyze(window, Song("bz", "20020001"));
    Click(window, "按钮3"_gbk);
    QCOMPARE(previews, 1);
    QWidget* preview = QApplication::activeModalWidget();
    QVERIFY(preview != nullptr && qobject_cast<QMessageBox*>(preview) == nullptr);
    preview->close();
  }

  // The third option opens an address in a browser. It records each address and returns whether a
  // browser started.
  void publisherPages() {
    AnalysisSession session;
    std::vector<std::string> opened;
    bool browserStarts = true;
    MainWindow window({&session, {}, [&](const Text& address) {
                         opened.push_back(address.Str());
                         return browserStarts;
                       }});
    // The two buttons and the banner press must open the support, help and tool pages, in that
    // order.
    Click(window, "按钮6"_gbk);
    Click(window, "按钮5"_gbk);
    // The banner opens on the press, before any release.
    QTest::mousePress(window.Control("呵呵呵"_gbk), Qt::LeftButton);
    const std::vector<std::string> want = {SupportPageAddress().Str(), HelpPageAddress().Str(),
                                           ToolPageAddress().Str()};
    QCOMPARE(opened, want);
    QVERIFY(window.StatusLine()->text().isEmpty());
    // Without a browser the status line gives the address to open by hand.
    browserStarts = false;
    Click(window, "按钮5"_gbk);
    QVERIFY(window.StatusLine()->text().contains(ToQString(HelpPageAddress())));
  }

  // Two rows: cancel by pressing the button, which now reads 取消, or by pressing Escape on the
  // window.
  void cancelsByButtonOrEscape_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("取消") << false;
    QTest::newRow("Esc") << true;
  }
  void cancelsByButtonOrEscape() {
    QFETCH(bool, escape);
    AnalysisSession session;
    // A link set beforehand shows whether the abandoned analysis writes its result into the
    // session.
    session.ExternalLink = "http://earlier.example/1.mp3";
    Gate gate;
    MainWindow window({&session, GatedFetch(gate)});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy finished(&window, &MainWindow::analysisFinished);
    // AbandonedAnalyses counts workers that were let go while still running. Returning to this
    // value means the abandoned worker has ended.
    const int before = AbandonedAnalyses();
    Analyze(window, Song("fc", "12915587"), false);
    auto* button = ControlOf<QPushButton>(window, "按钮1"_gbk);
    QCOMPARE(button->text(), ToQString("取消"_gbk));
    if (escape) {
      QTest::keyClick(&window, Qt::Key_Escape);
    } else {
      QTest::mouseClick(button, Qt::LeftButton);
    }
    // Cancelling frees the window at once, while the worker is still blocked on the gate.
    QVERIFY(!window.AnalysisRunning());
    QCOMPARE(button->text(), ToQString("获取"_gbk));
    QVERIFY(window.BusyIndicator()->isHidden());
    QVERIFY(!window.StatusLine()->text().isEmpty());
    // The abandoned analysis ends unseen: no lines, no record, no finish.
    const QString box = ControlOf<QPlainTextEdit>(window, control_names::kInfo)->toPlainText();
    // Releases the abandoned worker, so it can finish its fetch and end.
    gate.Open();
    QVERIFY(QTest::qWaitFor([&] { return AbandonedAnalyses() == before; }, 10000));
    // Delivers anything the worker queued before it ended. The checks below then show that none of
    // it reached the window.
    QCoreApplication::processEvents();  // whatever the worker sent on its way
    QCOMPARE(finished.count(), 0);
    QCOMPARE(ControlOf<QPlainTextEdit>(window, control_names::kInfo)->toPlainText(), box);
    QCOMPARE(session.ExternalLink.Str(), std::string("http://earlier.example/1.mp3"));
    // And the next press runs as usual.
    Analyze(window, Song("fc", "12915587"));
    QCOMPARE(window.InfoText().Str(), CliRaw("auto", Song("fc", "12915587")));
  }

  // The 保存到… dialog speaks the system's language through Qt's own translations.
  void qtsOwnDialogsFollowTheSystemsLanguage() {
    // Returns null when the Qt translation file for zh_CN is not installed. The message says which
    // package provides it.
    QTranslator* translator = InstallQtTranslations(QLocale(QLocale::Chinese, QLocale::China));
    QVERIFY2(translator != nullptr, "qtbase_zh_CN.qm (qt6-translations-l10n) is missing");
    {
      QFileDialog dialog(nullptr, ToQString("保存到"_gbk));
      // The non-native dialog is built from Qt widgets, so its button and label texts can be read
      // through findChildren.
      dialog.setOption(QFileDialog::DontUseNativeDialog);
      dialog.setFileMode(QFileDialog::Directory);
      QStringList texts;
      for (const QPushButton* button : dialog.findChildren<QPushButton*>()) texts << button->text();
      for (const QLabel* label : dialog.findChildren<QLabel*>()) texts << label->text();
      QVERIFY2(texts.join(' ').contains(ToQString("取消"_gbk)), qPrintable(texts.join('|')));
    }
    // Removed before deletion, so no later test runs with Qt's Chinese texts.
    QCoreApplication::removeTranslator(translator);
    delete translator;
  }

  // While an analysis runs, its address and mode cannot change under it: typing and
  // clicking a box do nothing, and the result that arrives is the one for what is shown.
  void theAddressAndModeStayAsTheRunningAnalysisReadThem() {
    AnalysisSession session;
    Gate gate;
    MainWindow window({&session, GatedFetch(gate)});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy finished(&window, &MainWindow::analysisFinished);
    auto* field = ControlOf<QLineEdit>(window, control_names::kAddress);
    auto* cover = ControlOf<QCheckBox>(window, control_names::kCover);
    const QString address = QString::fromStdString(Song("fc", "12915587"));
    // The analysis stays blocked on the gate while the test tries to change its inputs.
    Analyze(window, address.toStdString(), false);
    // Typing into the read-only field and clicking the disabled cover box must both leave them as
    // they were.
    QTest::keyClicks(field, "99");
    QTest::mouseClick(cover, Qt::LeftButton);
    QCOMPARE(field->text(), address);
    QVERIFY(!cover->isChecked());
    QVERIFY(!cover->isEnabled());

    gate.Open();
    QVERIFY(finished.wait(30000));
    // The result matches the address as shown and the default auto mode, not the typed "99" or the
    // cover click.
    QCOMPARE(window.InfoText().Str(), CliRaw("auto", address.toStdString()));
    QVERIFY(!field->isReadOnly());
    QVERIFY(cover->isEnabled());
    // Cancelling frees them at once.
    const int before = AbandonedAnalyses();
    Analyze(window, address.toStdString(), false);
    QVERIFY(field->isReadOnly());
    // Escape cancels the run and makes the field editable and the box clickable again before the
    // worker ends.
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!field->isReadOnly());
    QVERIFY(cover->isEnabled());
    // The gate is already open, so the abandoned worker ends quickly.
    QVERIFY(QTest::qWaitFor([&] { return AbandonedAnalyses() == before; }, 10000));
  }

  // Closing waits for no request: the window goes while its worker is still blocked.
  void closingDuringAnAnalysisWaitsForNothing() {
    // Tests that destroying the window does not wait for its blocked worker.
    AnalysisSession session;
    // The gate and the flag are shared with the fetcher, so they stay alive as long as the worker
    // holds its copy, even after the window is gone.
    auto gate = std::make_shared<Gate>();
    auto requesting = std::make_shared<std::atomic<bool>>(false);
    auto window = std::make_unique<MainWindow>(
        MainWindowOptions{&session, [gate, requesting](const Text&) {
                            *requesting = true;
                            gate->Wait();
                            // Returns an empty page once the gate opens.
                            return Text();
                          }});
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const int before = AbandonedAnalyses();
    Analyze(*window, Song("fc", "12915587"), false);
    QVERIFY(QTest::qWaitFor([&] { return requesting->load(); }, 10000));
    window->close();
    window.reset();  // would hang here if it joined the worker
    // Destroying the window mid-fetch counts the running analysis as abandoned.
    QCOMPARE(AbandonedAnalyses(), before + 1);
    gate->Open();
    // Opening the gate lets the orphaned worker return. The count then drops back, showing that
    // the worker ended on its own.
    QVERIFY(QTest::qWaitFor([&] { return AbandonedAnalyses() == before; }, 10000));
  }

  // Enter in the address field starts the analysis, the same as pressing the button.
  void enterAndTabOrder() {
    AnalysisSession session;
    MainWindow window({&session, SiteFetch()});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* address = ControlOf<QLineEdit>(window, control_names::kAddress);
    address->setText(QString::fromStdString(Song("yc", "10010001")));
    address->setFocus();
    QSignalSpy finished(&window, &MainWindow::analysisFinished);
    QTest::keyClick(address, Qt::Key_Return);
    QVERIFY(finished.wait(30000));
    QCOMPARE(window.InfoText().Str(), CliRaw("auto", Song("yc", "10010001")));

    // The expected focus order for successive Tab presses. It ends back at the address field, so
    // the twelve controls form a closed cycle.
    const char* want[] = {"按钮1"_gbk, control_names::kOriginal, control_names::kAccompaniment,
                          control_names::kCover, control_names::kAuto, control_names::kInfo,
                          "按钮2"_gbk, "按钮4"_gbk, "按钮3"_gbk, "按钮6"_gbk, "按钮5"_gbk,
                          control_names::kAddress};
    address->setFocus();
    for (const char* name : want) {
      // Each Tab goes to whichever widget holds the focus, then the new focus widget is compared
      // with the next name.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), window.Control(name));
    }
  }

  // The window opens with the address field focused and its sample selected: an
  // address typed or pasted at once replaces it, and Enter runs it.
  void startsReadyToTypeAnAddress_data() {
    // Two rows: the address is typed key by key, or pasted with Ctrl+V.
    QTest::addColumn<bool>("paste");
    QTest::newRow("typed") << false;
    QTest::newRow("pasted") << true;
  }
  void startsReadyToTypeAnAddress() {
    QFETCH(bool, paste);
    AnalysisSession session;
    MainWindow window({&session, SiteFetch()});
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The focus comes with the activation; on a loaded machine a moment after it.
    QTRY_COMPARE(QApplication::focusWidget(),
                 static_cast<QWidget*>(ControlOf<QLineEdit>(window, control_names::kAddress)));
    const QString song = QString::fromStdString(Song("yc", "10010003"));
    // Keys go where the focus is, as a keyboard's do.
    QWidget* const focus = nullptr;
    if (paste) {
      QGuiApplication::clipboard()->setText(song);
      QTest::keyClick(focus, Qt::Key_V, Qt::ControlModifier);
    } else {
      QTest::keyClicks(focus, song);
    }
    QSignalSpy finished(&window, &MainWindow::analysisFinished);
    QTest::keyClick(focus, Qt::Key_Return);
    QVERIFY(finished.wait(30000));
    // The field ends up holding only the new address, so the selected sample was replaced rather
    // than added to.
    QCOMPARE(ControlOf<QLineEdit>(window, control_names::kAddress)->text(), song);
    QCOMPARE(window.InfoText().Str(), CliRaw("auto", song.toStdString()));
  }

  // The lines and the record of the last song never stand beside another address: a
  // new address typed, or a press cancelled, empties the box and turns off 复制地址 and
  // 在线试听 until the next analysis is in.
  void anotherAddressLeavesNoOldSongBehind_data() {
    // Two rows: the old result is dropped by editing the address, or by cancelling a new analysis.
    QTest::addColumn<bool>("cancel");
    QTest::newRow("typed") << false;
    QTest::newRow("cancelled") << true;
  }
  void anotherAddressLeavesNoOldSongBehind() {
    QFETCH(bool, cancel);
    AnalysisSession session;
    auto held = std::make_shared<Gate>();
    // Decides on the worker whether each fetch waits on held. It is false for the first analysis.
    std::atomic<bool> hold{false};  // read on the worker
    int previews = 0;
    MainWindow window({&session,
                       [&hold, held, site = SiteFetch()](const Text& address) {
                         if (hold) held->Wait();
                         return site(address);
                       },
                       {},
                       [&previews](AnalysisSession*, QWidget* owner) {
                         ++previews;
                         return new QWidget(owner, Qt::Window);
                       }});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* copyLink = ControlOf<QPushButton>(window, "按钮4"_gbk);
    auto* preview = ControlOf<QPushButton>(window, "按钮3"_gbk);
    auto* field = ControlOf<QLineEdit>(window, control_names::kAddress);
    // The first analysis runs through and enables copying the link and opening a preview.
    Analyze(window, Song("yc", "10010001"));
    QVERIFY(!window.InfoText().Str().empty());
    QVERIFY(copyLink->isEnabled() && preview->isEnabled());

    const QString next = QString::fromStdString(Song("fc", "12915587"));
    const int before = AbandonedAnalyses();
    if (cancel) {
      // The next analysis stalls, and the 按钮1 click below cancels it.
      hold = true;
      Analyze(window, next.toStdString(), false);
      // Starting the next analysis disables both buttons at once, before any result arrives.
      QVERIFY(!copyLink->isEnabled() && !preview->isEnabled());
      QTest::mouseClick(window.Control("按钮1"_gbk), Qt::LeftButton);
    } else {
      field->setFocus();
      // Selects the old address so the typed one replaces it.
      field->selectAll();
      QTest::keyClicks(field, next);
    }
    QCOMPARE(field->text(), next);
    // In both rows the box is now empty and the field shows only the new address.
    QCOMPARE(window.InfoText().Str(), std::string());
    QVERIFY(!copyLink->isEnabled());
    QVERIFY(!preview->isEnabled());
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText("kept");
    QTest::mouseClick(copyLink, Qt::LeftButton);
    QTest::mouseClick(preview, Qt::LeftButton);
    // Clicks on the disabled buttons do nothing: the clipboard keeps its text and no preview is
    // made.
    QCOMPARE(clipboard->text(), QString("kept"));
    QCOMPARE(previews, 0);

    // In the cancel row, this frees the stalled worker. In the typed row no one is waiting, and
    // opening is harmless.
    held->Open();
    QVERIFY(QTest::qWaitFor([&] { return AbandonedAnalyses() == before; }, 10000));
    QCoreApplication::processEvents();
    // Even after the abandoned worker ends and its queued events are handled, the box stays empty.
    QCOMPARE(window.InfoText().Str(), std::string());
    // The next analysis of what is shown brings them back.
    hold = false;
    // With hold off, an analysis of the shown address runs through and enables both buttons again.
    Analyze(window, next.toStdString());
    QCOMPARE(window.InfoText().Str(), CliRaw("auto", next.toStdString()));
    QVERIFY(copyLink->isEnabled() && preview->isEnabled());
    QTest::mouseClick(copyLink, Qt::LeftButton);
    QCOMPARE(FromQString(clipboard->text()).Str(), session.ExternalLink.Str());
  }

  void pastedAddressIsTrimmed_data() {
    QTest::addColumn<QString>("typed");
    const QString song = QString::fromStdString(Song("yc", "10010001"));
    // Each row wraps the same address in whitespace: blanks and a tab, a CRLF at the end, or a
    // line feed after the twentieth character.
    QTest::newRow("blanks") << "  " + song + " \t";
    QTest::newRow("line break after") << song + "\r\n";
    QTest::newRow("broken in two") << song.left(20) + "\n" + song.mid(20);
  }
  void pastedAddressIsTrimmed() {
    QFETCH(QString, typed);
    AnalysisSession session;
    MainWindow window({&session, SiteFetch()});
    Analyze(window, typed.toStdString());
    // The field must end up holding the plain address, with all the whitespace gone.
    QCOMPARE(ControlOf<QLineEdit>(window, control_names::kAddress)->text(),
             QString::fromStdString(Song("yc", "10010001")));
    QCOMPARE(window.InfoText().Str(), CliRaw("auto", Song("yc", "10010001")));
    // A trimmed address is analyzed without any note in the status line.
    QVERIFY2(window.StatusLine()->text().isEmpty(), qPrintable(window.StatusLine()->text()));
  }

  // Addresses that the analysis runs as given, with an empty or partial box: the status
  // line says why.
  void emptyResultSaysWhy_data() {
    // Each row gives an address, a mode word, and text the status line must contain.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("says");
    const QString notSong = ToQString("的歌曲页面地址"_gbk);
    // Only the host is upper-case, and that alone makes the address fail the song-page check.
    QTest::newRow("upper-case host")
        << QString::fromStdString("http://YC." + Domain() + "/10010001.html") << "auto" << notSong;
    QTest::newRow("another site") << "http://example.org/10010001.html" << "auto" << notSong;
    QTest::newRow("missing song") << QString::fromStdString(Song("fc", "99999999")) << "auto"
                                  << ToQString("服务器返回 404"_gbk);
    QTest::newRow("no box") << QString::fromStdString(Song("yc", "10010001")) << "none"
                            << ToQString("没有勾选任何模式"_gbk);
    // The address itself is the reason, said in the line, not behind a tool tip.
    QTest::newRow("empty address") << "" << "auto" << ToQString("地址是空的"_gbk);
    QTest::newRow("blanks only") << "  \n" << "auto" << ToQString("地址是空的"_gbk);
    QTest::newRow("no scheme") << QString::fromStdString("yc." + Domain() + "/10010001.html")
                               << "auto" << ToQString("地址缺少 http://"_gbk);
  }
  void emptyResultSaysWhy() {
    QFETCH(QString, address);
    QFETCH(QString, mode);
    QFETCH(QString, says);
    AnalysisSession session;
    MainWindowOptions options{&session};
    options.connectTo = route_;
    MainWindow window(std::move(options));
    ChooseMode(window, mode.toStdString());
    Analyze(window, address.toStdString());
    const QString line = window.StatusLine()->text();
    QVERIFY2(line.contains(says), qPrintable(line));
    QVERIFY(window.StatusLine()->Fits());
    // When the reason is about the address itself, the line must begin with it, and the tool tip
    // must add nothing beyond the line.
    if (says.startsWith(ToQString("地址"_gbk))) {
      QVERIFY2(line.startsWith(says), qPrintable(line));
      QCOMPARE(window.StatusLine()->toolTip(), line);  // nothing more behind it
    }
  }

  // Lines that do not fit get a scroll bar, and a finished analysis shows its first line.
  void boxScrollsAndShowsTheFirstLine() {
    AnalysisSession session;
    MainWindow window({&session, SiteFetch()});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* box = ControlOf<QPlainTextEdit>(window, control_names::kInfo);
    // After a finished analysis, the scroll position is at the top, so the first line is visible.
    Analyze(window, Song("fc", "12915587"));
    QCOMPARE(box->verticalScrollBar()->value(), 0);
    // Forty lines overflow the box. The scroll bar appears once layout has run, hence the retrying
    // check.
    box->setPlainText(QString("line\n").repeated(40));
    QTRY_VERIFY(box->verticalScrollBar()->isVisible());
  }

  // Builds the preview from a session filled by a real analysis.
  void previewShowsCaptionAndLyrics() {
    AnalysisSession session;
    MainWindow window({&session, SiteFetch()});
    Analyze(window, Song("fc", "12915587"));
    PreviewWindow preview(&session, &window);
    QSignalSpy lyricsShown(&preview, &PreviewWindow::lyricsShown);
    // The title is the 正在试听： prefix, then the song name, " - ", and the publisher site's name.
    QCOMPARE(FromQString(preview.windowTitle()),
             ConcatText({"正在试听："_gbk, session.SongName, " - ", config::kPublisherSiteName}));
    QVERIFY(!session.LyricsText.Str().empty());
    QCOMPARE(preview.SongAddress(), session.ExternalLink);
    const auto* lyrics = qobject_cast<QPlainTextEdit*>(preview.Control(control_names::kLyrics));
    QVERIFY(lyrics != nullptr);
    // Cleaned beside the window's thread: the text comes through the event loop.
    QVERIFY(lyrics->toPlainText().isEmpty());
    QVERIFY(lyricsShown.wait(10000));
    // For people: the lyrics file's text, with no tags left.
    QCOMPARE(lyrics->toPlainText(),
             Utf8ToQString(LyricsPlainText(GbkToUtf8(session.LyricsMarkup))));
    QVERIFY(!lyrics->toPlainText().contains('<'));
    QVERIFY(lyrics->toPlainText().count('\n') >= 2);
    // The preview's controls sit at fixed positions.
    QCOMPARE(preview.Control(control_names::kLyrics)->geometry(), QRect(4, 33, 355, 235));
    QCOMPARE(preview.Control(control_names::kBrowser)->geometry(), QRect(2, 1, 360, 27));
    QVERIFY(!(preview.windowFlags() & Qt::WindowMinimizeButtonHint));
  }

  // Lyrics still being cleaned (a page's megabytes of "&") when the preview closes are
  // dropped, not written into a window that is gone.
  void lyricsOfAClosedPreviewAreDropped() {
    AnalysisSession session;
    // 2 << 20 is 2097152 ampersands, enough that cleaning is still running when the window is
    // destroyed.
    session.LyricsMarkup = Text(std::string(2 << 20, '&'));
    auto preview = std::make_unique<PreviewWindow>(&session, nullptr);
    QSignalSpy lyricsShown(preview.get(), &PreviewWindow::lyricsShown);
    // Pauses the player so nothing plays before the window is destroyed.
    preview->Player()->Pause();
    preview.reset();
    QTest::qWait(200);
    // Waiting 200 ms gives a late result time to arrive. No lyricsShown must be counted.
    QCOMPARE(lyricsShown.count(), 0);
  }

  // Over its own main window, wherever that stands, not at the screen's centre.
  void previewOpensOverItsWindow() {
    AnalysisSession session;
    MainWindow window({&session, SiteFetch()});
    // Places the main window away from the screen's centre, so a centred preview would fail the
    // check.
    window.move(40, 30);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Analyze(window, Song("fc", "12915587"));
    PreviewWindow preview(&session, &window);
    preview.Player()->Pause();
    // Compares the two frame centres. Centres at (240, 200) and (243, 204) give a Manhattan length
    // of 7, which passes, while 10 or more fails.
    const QPoint offset = preview.frameGeometry().center() - window.frameGeometry().center();
    QVERIFY2(offset.manhattanLength() < 10,
             qPrintable(QString("%1,%2").arg(offset.x()).arg(offset.y())));
  }
};

}  // namespace lumivo::qt

// QTEST_MAIN creates the application object and runs the slots. The Q_OBJECT class is defined in
// this file, so its moc output is included below.
QTEST_MAIN(lumivo::qt::MainWindowTest)
#include "ui_qt_window_test.moc"
