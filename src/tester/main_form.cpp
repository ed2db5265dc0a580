#include "main_form.h"

#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QThread>
#include <QVBoxLayout>

#include <vector>

#include "usb_device_list.h"

namespace g2 {

namespace {

const QString kConnectCaption = QStringLiteral("Connect G2");
const QString kDisconnectCaption = QStringLiteral("Disconnect G2");

const char* const kStartLines[] = {
    "Test USB Connection:", "", "- Close G2 editor(s)", "- Switch off G2", "- Switch on G2", "- Wait 5 secs.",
    "- Press button \"Connect G2\"", "", "", "", "",
};

QFont PixelFont(const QString& family, QFont::StyleHint hint) {
  QFont font(family);
  font.setStyleHint(hint);
  font.setPixelSize(11);
  return font;
}

QString DeviceReference(const struct usb_device* device) {
  return QString::number(reinterpret_cast<quintptr>(device));
}

}  // namespace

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

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Panel1);
  layout->addWidget(Memo1);

  SaveDialog1 = new QFileDialog(this);
  SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog1->setFileMode(QFileDialog::AnyFile);

  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);

  for (const char* line : kStartLines) AppendLine(QString::fromUtf8(line));

  FG2 = std::make_unique<TG2USB>();
  FG2->SetIsServer(true);
  FG2->SetClientType(ctEditor);
  FG2->SetPort(DEFAULT_PORT);
  FG2->SetHost("127.0.0.1");
  FG2->SetLogLevel(1);
  FG2->SetOnLogLine([this](TObject*, const std::string& logLine, int) { G2LogLine(logLine); });

  if (const std::optional<TUSBVersion> version = GetUSBVersion())
    AppendLine(QString::fromStdString("LibUSB-win32 DLL version : " + FormatUSBVersion(version->dll)));
  else
    AppendLine(QStringLiteral("LibUSB-win32 get version returns nil"));
}

TForm1::~TForm1() {
  if (FG2->USBActive()) FG2->SetUSBActive(false);
  FG2.reset();
}

void TForm1::Button1Click() {
  if (Button1->text() != kConnectCaption) {
    if (FG2->USBActive()) FG2->SetUSBActive(false);
    Button1->setText(kConnectCaption);
    return;
  }
  std::vector<struct usb_device*> devices;
  GetUSBDeviceList(devices);
  if (devices.empty()) {
    ShowMessage(QStringLiteral("No g2 device found"));
    return;
  }
  for (const struct usb_device* device : devices) AppendLine("Found G2 USB Device : " + DeviceReference(device));
  AppendLine("Using device : " + DeviceReference(devices.front()));
  FG2->SetG2USBDevice(devices.front());
  FG2->SetUSBActive(true);
  Button1->setText(kDisconnectCaption);
}

void TForm1::Button2Click() {
  SaveDialog1->setDefaultSuffix(QStringLiteral("txt"));
  const QString fileName = ExecuteSaveDialog();
  if (fileName.isEmpty()) return;
  QByteArray text;
  for (QTextBlock block = Memo1->document()->begin(); block.isValid(); block = block.next())
    text += block.text().toUtf8() + "\r\n";
  QFile file(fileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
    ShowMessage("Cannot save the log to " + fileName + ": " + file.errorString());
}

void TForm1::ShowMessage(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, this);
  box.exec();
}

QString TForm1::ExecuteSaveDialog() {
  if (SaveDialog1->exec() != QDialog::Accepted || SaveDialog1->selectedFiles().isEmpty()) return QString();
  return SaveDialog1->selectedFiles().constFirst();
}

void TForm1::G2LogLine(const std::string& logLine) {
  const QString line = QString::fromStdString(logLine);
  if (QThread::currentThread() == thread())
    AppendLine(line);
  else  // queued in the order of the calling thread; the caller does not wait
    QMetaObject::invokeMethod(this, [this, line] { AppendLine(line); }, Qt::QueuedConnection);
}

void TForm1::AppendLine(const QString& line) { Memo1->appendPlainText(line); }

}  // namespace g2
