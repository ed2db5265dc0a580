// The connection tester: one window that connects to the first G2 on the USB bus and
// shows the library's log. --screenshot FILE connects, saves a picture of the window
// as FILE and quits (for documentation; works on the offscreen platform).

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QPixmap>

#include <cstdio>

#include "lib_usb_binding.h"
#include "main_form.h"

namespace {

void PrintMessage(const QString& text) { std::fprintf(stderr, "%s\n", text.toUtf8().constData()); }

// The window of a screenshot run: nobody is there to close a message box.
class TScreenshotForm : public g2::TForm1 {
protected:
  void ShowMessage(const QString& text) override { PrintMessage(text); }
};

int SaveScreenshot(const QString& fileName) {
  TScreenshotForm form;
  form.show();
  form.Button1Click();
  QApplication::processEvents();
  if (!form.grab().save(fileName)) {
    PrintMessage("Cannot save the screenshot to " + fileName);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("g2tester"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Tests the USB connection to a G2."));
  parser.addHelpOption();
  const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                      QStringLiteral("Connect, save a picture of the window and quit."),
                                      QStringLiteral("file"));
  parser.addOption(screenshot);
  parser.process(app);
  const QString screenshotFile = parser.value(screenshot);

  g2::SetUSBLibraryMessageHook([&screenshotFile](const std::string& text) {
    if (!screenshotFile.isEmpty()) {
      PrintMessage(QString::fromStdString(text));
      return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString(), QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
  });
  g2::LoadUSBLibrary();

  int result = 0;
  if (!screenshotFile.isEmpty()) {
    result = SaveScreenshot(screenshotFile);
  } else {
    g2::TForm1 form;
    form.show();
    result = QApplication::exec();
  }
  g2::UnloadUSBLibrary();
  return result;
}
