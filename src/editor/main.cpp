// The patch editor: one window that shows the G2's performance and patches (or a patch
// or performance file) and edits them with undo. --screenshot FILE connects to the
// virtual G2, selects a module, saves a picture of the window as FILE and quits (for
// documentation; works on the offscreen platform). --man prints the manual page, made
// from the texts of --help.

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPixmap>

#include <cstdio>
#include <cstring>
#include <memory>

#include <g2synth/g2_version.h>

#include "editor_window.h"
#include "man_page.h"

// Where an installed virtual G2 lies, seen from the installed program (set by the build).
#ifndef G2_VIRTUAL_G2_FROM_BIN
#define G2_VIRTUAL_G2_FROM_BIN "../lib/g2synth/libvirtualg2.so"
#endif

namespace {

void PrintMessage(const QString& text) { std::fprintf(stderr, "%s\n", text.toUtf8().constData()); }

const char* const kDescription = "Shows and edits the G2's patches, or patch and performance files.";

const QCommandLineOption kVirtual(QStringLiteral("virtual"),
                                  QStringLiteral("Connect to the virtual G2 (libvirtualg2.so) instead of the G2 "
                                                 "that G2_USB_LIBRARY or the system's libusb finds."));
const QCommandLineOption kClient(QStringLiteral("client"),
                                 QStringLiteral("Connect through the sharing server at HOST:PORT (a g2ctl serve "
                                                "or a tester) instead of the USB device."),
                                 QStringLiteral("host:port"));
const QCommandLineOption kDefs(QStringLiteral("defs"),
                               QStringLiteral("Load ModuleDef.xml and ParamDef.xml from this folder (remembered "
                                              "for the next runs): they give the modules' names and texts."),
                               QStringLiteral("folder"));
const QCommandLineOption kScreenshot(QStringLiteral("screenshot"),
                                     QStringLiteral("Connect to the virtual G2, select a module, save a picture of "
                                                    "the window and quit."),
                                     QStringLiteral("file"));

// The manual page (roff, section 1) from the texts that --help shows.
void PrintManPage() {
  const QString page = g2::ManPage(
      QStringLiteral("g2editor"), QStringLiteral(G2SYNTH_VERSION), QString::fromLatin1(kDescription),
      QStringLiteral(" [\\fIFILE\\fR]"),
      QStringLiteral("The window shows the performance, the four slots and the variations of the selected patch, its "
                     "modules and cables, and the parameters of the selected module; edits go to the G2 with undo "
                     "(Ctrl+Z, Ctrl+Shift+Z). FILE is a patch or performance file of any container (.pch2, .prf2, "
                     ".syx, .fxp, .fxb), opened without a G2. The USB library is the file that G2_USB_LIBRARY names, "
                     "else the system's libusb-0.1.so.4."),
      {kVirtual, kClient, kDefs, kScreenshot});
  std::fputs(page.toUtf8().constData(), stdout);
}

// The virtual G2 beside the program (the build tree's, or where the installation puts
// it), else the bare name for the dynamic loader.
std::string VirtualG2Path() {
  const QDir folder(QCoreApplication::applicationDirPath());
  for (const QString& candidate : {QStringLiteral("libvirtualg2.so"), QStringLiteral("../../virtual_g2/libvirtualg2.so"),
                                   QStringLiteral(G2_VIRTUAL_G2_FROM_BIN)}) {
    const QFileInfo file(folder.filePath(candidate));
    if (file.exists()) return file.canonicalFilePath().toStdString();
  }
  return "libvirtualg2.so";
}

// The window of a screenshot run: nobody is there to close a message box.
class TScreenshotWindow : public g2::TEditorWindow {
protected:
  void ShowMessage(const QString& text) override { PrintMessage(text); }
};

int SaveScreenshot(g2::TEditorWindow& window, const QString& fileName) {
  window.show();
  if (!window.ConnectG2(VirtualG2Path())) return 1;
  // The first module of the VA area, as a person would click it.
  const g2::TModuleList& modules = window.Document().SelectedPatch().GetModuleList(g2::ltVA);
  if (modules.Count() > 0) window.SelectModule(g2::ltVA, modules.Items(0)->ModuleIndex());
  QApplication::processEvents();
  if (!window.grab().save(fileName)) {
    PrintMessage("Cannot save the screenshot to " + fileName);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Before the application: the manual page needs no display.
  if (argc == 2 && std::strcmp(argv[1], "--man") == 0) {
    PrintManPage();
    return 0;
  }
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("g2"));
  QApplication::setApplicationName(QStringLiteral("g2editor"));
  QApplication::setApplicationVersion(QStringLiteral(G2SYNTH_VERSION));
  QCommandLineParser parser;
  parser.setApplicationDescription(QString::fromLatin1(kDescription));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addOption(kVirtual);
  parser.addOption(kClient);
  parser.addOption(kDefs);
  parser.addOption(kScreenshot);
  parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A patch or performance file to open."),
                               QStringLiteral("[file]"));
  parser.process(app);

  g2::TG2SessionServer server;
  if (parser.isSet(kClient) && !g2::TG2SessionServer::Parse(parser.value(kClient).toStdString(), server)) {
    PrintMessage(QStringLiteral("--client: not HOST:PORT: ") + parser.value(kClient));
    return 1;
  }
  const QString screenshotFile = parser.value(kScreenshot);
  std::unique_ptr<g2::TEditorWindow> window =
      screenshotFile.isEmpty() ? std::make_unique<g2::TEditorWindow>() : std::make_unique<TScreenshotWindow>();
  if (parser.isSet(kDefs) && !window->LoadDefinitions(parser.value(kDefs))) return 1;
  if (!screenshotFile.isEmpty()) return SaveScreenshot(*window, screenshotFile);

  window->show();
  const QStringList files = parser.positionalArguments();
  if (!files.isEmpty())
    window->OpenFile(files.first());
  else if (parser.isSet(kVirtual) || server.Enabled())
    window->ConnectG2(parser.isSet(kVirtual) ? VirtualG2Path() : std::string(), server);
  return QApplication::exec();
}
