/*
 * Runs the tester's window: one button connects to and disconnects from the first G2, another
 * saves the log, and a status line tells how far the connection has come. The constructor ties the
 * transport to the window through callbacks; once connected, the answers arrive on the event loop
 * and the callbacks update the status until the start-up is done. Log lines may come from other
 * threads, so these pass through a locked queue that a single posted call empties on the window's
 * thread.
 */
#include "main_form.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QThread>
#include <QVBoxLayout>

#include <utility>

#include <g2synth/g2_device_select.h>
#include <g2synth/g2_file_performance.h>

namespace g2 {

namespace {

// Also serves as state: Button1Click compares the button's text with it to choose between
// connecting and disconnecting.
const QString kConnectCaption = QStringLiteral("Connect G2");
const QString kDisconnectCaption = QStringLiteral("Disconnect G2");

const char* const kStartLines[] = {
    "Test USB Connection:", "", "- Close G2 editor(s)", "- Switch off G2", "- Switch on G2", "- Wait 5 secs.",
    "- Press button \"Connect G2\"", "", "", "", "",
};

// A size in pixels suits the fixed button geometry. The hint steers Qt to a similar font where the
// named family is not installed.
QFont PixelFont(const QString& family, QFont::StyleHint hint) {
  QFont font(family);
  font.setStyleHint(hint);
  font.setPixelSize(11);
  return font;
}

// The transport of the window: while a stop waits for the G2, Qt's events run (the
// answers come as queued calls of the dispatcher).
class TTesterG2USB : public TG2USB {
public:
  // Handles events for up to 10 ms, then sleeps briefly so that the waiting loop does not keep a
  // processor busy. User input is among these events, so handlers of the window can run in the
  // middle of a stop.
  void G2ProcessWindowsMessages() override {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
};

}  // namespace

// Leaves port untouched on failure, which SharePort relies on for its default. "0" and "65535"
// pass; "", "-1" and "70000" do not.
bool TForm1::PortFromText(const QString& text, int& port) {
  bool number = false;
  const int value = text.toInt(&number);
  if (!number || value < 0 || value > 65535) return false;
  port = value;
  return true;
}

// An unset variable reads as empty text, which is no number, so DEFAULT_PORT stays; a malformed
// value ends the same way.
int TForm1::SharePort() {
  int port = DEFAULT_PORT;
  PortFromText(QString::fromLocal8Bit(qgetenv(kSharePortVariable)), port);
  return port;
}

// Builds the widgets before the transport, because the callbacks write to Memo1 and StatusLine.
// The widgets belong to their Qt parents and are deleted with the window.
TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  setWindowTitle(QStringLiteral("G2 connection tester"));
  setFont(PixelFont(QStringLiteral("Tahoma"), QFont::SansSerif));
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::Button));
  setPalette(colours);
  setAutoFillBackground(true);
  resize(381, 408);

  Panel1 = new QFrame(this);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setFixedHeight(41);
  Button1 = new QPushButton(kConnectCaption, Panel1);
  // The panel has no layout, so its buttons are placed by hand: this one ends at 16 + 89 = 105,
  // and the next starts at 128.
  Button1->setGeometry(16, 10, 89, 25);
  Button2 = new QPushButton(QStringLiteral("Save log"), Panel1);
  Button2->setGeometry(128, 10, 89, 25);

  Memo1 = new QPlainTextEdit(this);
  QFont memoFont = PixelFont(QStringLiteral("Courier New"), QFont::TypeWriter);
  memoFont.setFixedPitch(true);  // hex dumps are aligned by column
  Memo1->setFont(memoFont);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  StatusLine = new QLabel(this);
  StatusLine->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  StatusLine->setContentsMargins(4, 2, 4, 2);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Panel1);
  layout->addWidget(Memo1);
  layout->addWidget(StatusLine);

  SaveDialog1 = new QFileDialog(this);
  SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog1->setFileMode(QFileDialog::AnyFile);

  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);

  for (const char* line : kStartLines) AppendLine(QString::fromUtf8(line));

  // The transport gets a plain pointer to the dispatcher, so the dispatcher is made first and must
  // outlive it.
  FDispatcher = std::make_unique<TQtDispatcher>();
  FG2 = std::make_unique<TTesterG2USB>();
  FG2->SetDispatcher(FDispatcher.get());
  FG2->SetIsServer(true);
  FG2->SetClientType(ctEditor);
  // The window shares its G2 with other programs on this machine.
  FG2->SetShareConnection(true);
  // A default from the environment; a caller may set another port before connecting, as the
  // command line option does.
  FG2->SetPort(SharePort());
  FG2->SetHost("127.0.0.1");
  FG2->SetLogLevel(1);
  FG2->SetOnLogLine([this](TObject*, const std::string& logLine, int) { G2LogLine(logLine); });
  // The transport's events run on this thread.
  FG2->OnInitProgress = [this](TObject*, int done) {
    // The last request's progress may come after the start-up's end.
    if (!FStartUpDone) SetStatus(QStringLiteral("Reading the G2: %1 requests done").arg(done));
  };
  FG2->OnAfterG2Init = [this](TObject*) {
    FStartUpDone = true;
    SetStatus(QStringLiteral("Connected to %1, performance \"%2\": start-up done")
                  .arg(QString::fromStdString(FG2->SynthName()),
                       QString::fromStdString(FG2->Performance()->PerformanceName())));
  };
  FG2->OnUSBError = [this](TObject*, int, const std::string& errText, const std::string&) {
    SetStatus(QStringLiteral("Connection lost: ") + QString::fromStdString(errText));
  };

  AppendLine(QString::fromStdString(USBVersionLine()));
  SetStatus(QStringLiteral("Not connected"));
}

// Stops while the window is still whole, because the stop runs events and may log. The transport
// then goes before the dispatcher it points to.
TForm1::~TForm1() {
  if (FG2->USBActive()) FG2->SetUSBActive(false);
  FG2.reset();
  FDispatcher.reset();
}

// Toggles the connection. It is also called directly, without a click, by a screenshot run.
void TForm1::Button1Click() {
  if (Button1->text() != kConnectCaption) {
    // The stop runs events while it waits for the G2: no second click meanwhile.
    Button1->setEnabled(false);
    // If the transport is already inactive, this click only resets the caption, the flag and the
    // status.
    if (FG2->USBActive()) FG2->SetUSBActive(false);
    Button1->setEnabled(true);
    Button1->setText(kConnectCaption);
    FStartUpDone = false;
    SetStatus(QStringLiteral("Disconnected"));
    return;
  }
  // Without a device the caption stays as it is, so the next click searches again.
  if (!SelectFirstG2(*FG2, [this](const std::string& line) { AppendLine(QString::fromStdString(line)); })) {
    SetStatus(QStringLiteral("No g2 device found"));
    ShowMessage(QStringLiteral("No g2 device found"));
    return;
  }
  // Starts the connection; the start-up then runs as the event loop serves the answers.
  Button1->setEnabled(false);
  // Cleared before the transport is activated, so that an OnAfterG2Init of the new connection is
  // not overwritten and progress messages are shown again.
  FStartUpDone = false;
  SetStatus(QStringLiteral("Connecting to the G2"));
  FG2->SetUSBActive(true);
  Button1->setEnabled(true);
  Button1->setText(kDisconnectCaption);
  if (!FG2->USBActive())
    SetStatus(QStringLiteral("Not connected: the G2 could not be opened, configured or claimed (see the log)"));
}

// Saves the memo's present text, including anything typed into it, as UTF-8 with CR LF after every
// line. A cancelled dialog returns an empty name and writes nothing.
void TForm1::Button2Click() {
  SaveDialog1->setDefaultSuffix(QStringLiteral("txt"));
  const QString fileName = ExecuteSaveDialog();
  if (fileName.isEmpty()) return;
  QByteArray text;
  for (QTextBlock block = Memo1->document()->begin(); block.isValid(); block = block.next())
    text += block.text().toUtf8() + "\r\n";
  QFile file(fileName);
  // Fewer bytes accepted than given counts as a failure too. Truncating replaces the former
  // content of an existing file.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
    ShowMessage("Cannot save the log to " + fileName + ": " + file.errorString());
}

// Blocks until the user closes the box; a form that runs unattended overrides it.
void TForm1::ShowMessage(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, this);
  box.exec();
}

QString TForm1::ExecuteSaveDialog() {
  if (SaveDialog1->exec() != QDialog::Accepted || SaveDialog1->selectedFiles().isEmpty()) return QString();
  return SaveDialog1->selectedFiles().constFirst();
}

// Takes lines from any thread. Only the window's own thread may touch the memo, so the others
// leave their line in the queue and go on.
void TForm1::G2LogLine(const std::string& logLine) {
  const QString line = QString::fromStdString(logLine);
  if (QThread::currentThread() == thread()) {
    AppendQueuedLines();  // the lines of other threads that came before it first
    AppendLine(line);
    return;
  }
  // Queued in the order of the calling threads; the caller does not wait, and a
  // window that is slow to take them holds a bounded number.
  {
    std::scoped_lock queuedLinesLock(FQueuedLinesLock);
    // When the queue is full the oldest line is dropped, so the latest ones survive.
    if (FQueuedLines.size() >= kMaxQueuedLogLines) FQueuedLines.pop_front();
    FQueuedLines.push_back(line);
    // The flag allows one pending call at a time: of 50 lines queued in a row, the first finds
    // false and posts the call, and the other 49 return here.
    if (std::exchange(FDrainPosted, true)) return;
  }
  QMetaObject::invokeMethod(this, [this] { AppendQueuedLines(); }, Qt::QueuedConnection);
}

// Must run on the window's thread. It may find the queue empty when a line logged on that thread
// has already emptied it, and then appends nothing.
void TForm1::AppendQueuedLines() {
  std::deque<QString> lines;
  {
    std::scoped_lock queuedLinesLock(FQueuedLinesLock);
    // Swapping under the lock and appending after it keeps logging threads from waiting for the
    // memo. The flag is cleared under the same lock, so a line that arrives after the swap posts a
    // new call and is not left behind.
    lines.swap(FQueuedLines);
    FDrainPosted = false;
  }
  for (const QString& line : lines) AppendLine(line);
}

void TForm1::AppendLine(const QString& line) { Memo1->appendPlainText(line); }

void TForm1::SetStatus(const QString& text) { StatusLine->setText(text); }

}  // namespace g2
