// The connection tester: one window that connects to the first G2 on the USB bus and
// shows the library's log. --screenshot FILE connects, saves a picture of the window as
// FILE once the G2's start-up is done, and quits, with a non-zero exit status when the
// start-up did not finish (for documentation; works on the offscreen platform). --man
// prints the manual page, made from the texts of --help.

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <g2synth/g2_version.h>

#include <g2synth/usb_library.h>
#include "main_form.h"
#include "man_page.h"
#include <g2synth/usb_recording.h>

namespace {

void PrintMessage(const QString& text) { std::fprintf(stderr, "%s\n", text.toUtf8().constData()); }

const char* const kDescription = "Tests the USB connection to a G2.";

// The options besides --help and --version, for the parser and the manual page.
const QCommandLineOption kScreenshot(QStringLiteral("screenshot"),
                                     QStringLiteral("Connect, save a picture of the window and quit."),
                                     QStringLiteral("file"));
const QCommandLineOption kSharePort(QStringLiteral("share-port"),
                                    QStringLiteral("Share the G2 on this TCP port of 127.0.0.1 (0: a free port; "
                                                   "default: G2_SHARE_PORT, else 2501)."),
                                    QStringLiteral("port"));
const QCommandLineOption kRecord(QStringLiteral("record"),
                                 QStringLiteral("Write every USB transfer to this file (pcap of the Linux USB "
                                                "monitor; Wireshark opens it), to attach to a report."),
                                 QStringLiteral("file"));

// The manual page (roff, section 1) from the texts that --help shows.
void PrintManPage() {
  QString page = g2::ManPage(
      QStringLiteral("g2tester"), QStringLiteral(G2SYNTH_VERSION), QString::fromLatin1(kDescription), QString(),
      QStringLiteral("One window with the buttons \"Connect G2\" and \"Save log\" and the library's log. "
                     "The USB library is the file that G2_USB_LIBRARY names, else the system's libusb-0.1.so.4."),
      {kScreenshot, kSharePort, kRecord});
  page += QStringLiteral(".SH EXIT STATUS\n.TP\n.B 0\nthe window was closed, or the screenshot was saved\n"
                         ".TP\n.B 1\na bad option value, or the screenshot could not be saved\n");
  page += QStringLiteral(".SH ENVIRONMENT\n.TP\n.B G2_USB_LIBRARY\n") +
          g2::Roff(QStringLiteral("The USB library (libusb 0.1 API) to load instead of the system's libusb-0.1.so.4; "
                                  "the virtual G2 of g2ctl(1) stands in for a G2.")) +
          QStringLiteral("\n.TP\n.B G2_SHARE_PORT\nThe TCP port to share the G2 on, when \\-\\-share\\-port "
                         "names none.\n");
  page += QStringLiteral(".SH FILES\n.TP\n.I /usr/lib/udev/rules.d/60\\-g2synth.rules\n") +
          g2::Roff(QStringLiteral("The udev rule that gives the G2 to the group audio; join it to open the G2 "
                                  "without root (sudo adduser \"$USER\" audio, then log in again).")) +
          QStringLiteral("\n");
  page += QStringLiteral(".SH EXAMPLES\n.TP\n.B g2tester\nOpen the window; \"Connect G2\" connects to the "
                         "first G2.\n.TP\n.B g2tester \\-\\-screenshot tester.png\n") +
          g2::Roff(QStringLiteral("Connect, save a picture of the window and quit (with QT_QPA_PLATFORM=offscreen "
                                  "on a machine without a display).")) +
          QStringLiteral("\n.SH SEE ALSO\n.BR g2ctl (1),\n.BR udev (7)\n");
  std::fputs(page.toUtf8().constData(), stdout);
}

// The window of a screenshot run: nobody is there to close a message box.
class TScreenshotForm : public g2::TForm1 {
protected:
  void ShowMessage(const QString& text) override { PrintMessage(text); }
};

int SaveScreenshot(const QString& fileName, int sharePort) {
  TScreenshotForm form;
  form.G2().SetPort(sharePort);
  // As wide as a line of a hex dump in the log (offset, 16 bytes, their characters), so
  // that the picture shows them whole.
  const QFontMetrics metrics(form.Memo1->font());
  const int textWidth = metrics.horizontalAdvance(QString(80, QLatin1Char('0')));
  form.resize(std::max(form.width(), textWidth + form.Memo1->verticalScrollBar()->sizeHint().width() + 16),
              form.height());
  form.show();
  form.Button1Click();
  // The start-up runs on the event loop: the picture shows it done (or 10 s of it).
  QDeadlineTimer deadline(10000);
  while (form.G2().USBActive() && !form.StartUpDone() && !deadline.hasExpired())
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  QApplication::processEvents();
  const bool started = form.StartUpDone();
  if (!form.grab().save(fileName)) {
    PrintMessage("Cannot save the screenshot to " + fileName);
    return 1;
  }
  if (started) return 0;
  PrintMessage("The start-up of the G2 did not finish: " + form.StatusLine->text());
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Before the application: the manual page needs no display.
  if (argc == 2 && std::strcmp(argv[1], "--man") == 0) {
    PrintManPage();
    return 0;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("g2tester"));
  QApplication::setApplicationVersion(QStringLiteral(G2SYNTH_VERSION));
  QCommandLineParser parser;
  parser.setApplicationDescription(QString::fromLatin1(kDescription));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addOption(kScreenshot);
  parser.addOption(kSharePort);
  parser.addOption(kRecord);
  parser.process(app);
  const QString screenshotFile = parser.value(kScreenshot);
  int sharePort = g2::TForm1::SharePort();
  if (parser.isSet(kSharePort)) {
    if (!g2::TForm1::PortFromText(parser.value(kSharePort), sharePort)) {
      PrintMessage(QStringLiteral("--share-port: not a port number: ") + parser.value(kSharePort));
      return 1;
    }
  }

  g2::SetUSBLibraryMessageHook([&screenshotFile](const std::string& text) {
    if (!screenshotFile.isEmpty()) {
      PrintMessage(QString::fromStdString(text));
      return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString(), QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
  });
  g2::LoadUSBLibrary();
  if (parser.isSet(kRecord)) {
    // Before any connection: the recording covers every one of the program's life.
    std::string error;
    if (!g2::StartUSBRecording(parser.value(kRecord).toStdString(), error)) {
      PrintMessage(QStringLiteral("--record: cannot record to ") + parser.value(kRecord) + QStringLiteral(": ") +
                   QString::fromStdString(error));
      g2::UnloadUSBLibrary();
      return 1;
    }
  }

  int result = 0;
  if (!screenshotFile.isEmpty()) {
    result = SaveScreenshot(screenshotFile, sharePort);
  } else {
    g2::TForm1 form;
    form.G2().SetPort(sharePort);
    form.show();
    result = QApplication::exec();
  }
  g2::UnloadUSBLibrary();
  return result;
}
