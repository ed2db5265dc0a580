// Drives the tester window on the offscreen platform against the virtual G2. The
// virtual G2 reads its environment at every device search, so each case sets the
// devices it needs (SetVirtualG2) before it clicks "Connect G2".

#include <QFile>
#include <QLabel>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QDeadlineTimer>
#include <QtTest>

#include <chrono>
#include <functional>
#include <future>

#include "g2_file_performance.h"
#include "g2_file_slot.h"
#include "lib_usb_binding.h"
#include "main_form.h"
#include "queue_dispatcher.h"
#include "virtual_g2_env.h"

using g2::TForm1;

namespace {

// The list has eleven entries, blank ones included, so the version line has index 11 and
// LogLines() begins at index 12. One blank line more or less in the window shifts every comparison
// built on LogLines().
const QStringList kStartLines = {
    "Test USB Connection:", "", "- Close G2 editor(s)", "- Switch off G2", "- Switch on G2", "- Wait 5 secs.",
    "- Press button \"Connect G2\"", "", "", "", ""};
const QString kVersionLine = "LibUSB-win32 DLL version : 1.0.0.0";
// The order is that of the log. A failed open gets no further than the third entry, so
// failedOpenThenClickOnlyRestoresTheCaption takes mid(0, 3).
const QStringList kOpenLines = {"USB Get endpoints", "g2iin = 129, g2bin = 130, g2bout = 3", "Opening USB Device",
                                "LibUSB-win32 driver version : 1.0.0.1", "Set USB Configuration"};
const QStringList kCloseLines = {"Release USB Interface", "Closing USB Device"};
// The handle line while no device is open. It ends the log of a failed start, and after a good
// claim the handle line must differ from it.
const QString kNoHandle = "g2udev handle = 0000";
// An upper limit only: the QTRY macros poll and go on as soon as their condition holds, so a large
// value does not slow a passing run.
constexpr int kStartUpTimeoutMs = 30000;

// The window with its message box and save dialog replaced by recorders.
class TTestForm : public TForm1 {
public:
  // Because ShowMessage() records here and opens no box, Click() returns at once and the test can
  // compare the texts without having to dismiss anything.
  QStringList Messages;
  QString SaveFileName;  // what the save dialog answers; empty: cancelled
  QString DialogSuffix;  // the default suffix that the dialog was given

  // split() keeps empty parts, so blank lines count and the indexes match the lines on screen.
  QStringList Lines() const { return Memo1->toPlainText().split('\n'); }
  // The lines after the start lines and the version line.
  QStringList LogLines() const { return Lines().mid(kStartLines.size() + 1); }
  // The log names a device by its address written in decimal, so the expected text is made from
  // the pointer itself. It names a device only once a click has chosen one.
  QString DeviceReference() const { return QString::number(reinterpret_cast<quintptr>(G2().G2USBDevice())); }
  // The lines of a start up to the opening of the device; the sharing port is open then.
  QStringList StartLines() const {
    // init() asks for port 0, which lets the system pick a number. The expected "Listening" line
    // can therefore be built only after the click, from the port that is really bound.
    return {"Initializing connection.", "Started as server.", "g2udev handle = 0000", "Starting server tcp-ip thread.",
            QString("Listening on 127.0.0.1:%1").arg(G2().ServerPort()), "initializing usb."};
  }

protected:
  void ShowMessage(const QString& text) override { Messages << text; }
  // The suffix is read at the moment the window asks for a file name, so a test sees what the
  // window had set up by then.
  QString ExecuteSaveDialog() override {
    DialogSuffix = SaveDialog1->defaultSuffix();
    return SaveFileName;
  }
};

// QVERIFY expands to a plain return, so this helper must return void. On failure it leaves only
// this function: the test is marked as failed, but its caller runs on.
void Click(TForm1& form, QPushButton* button) {
  if (!form.isVisible()) {
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
  }
  // The click is delivered synchronously: the button's handler has finished when this returns, so
  // tests compare results right after it. A handler that opens a modal dialog holds the call until
  // the dialog closes.
  QTest::mouseClick(button, Qt::LeftButton);
}

// Acts on the next modal widget (message box, dialog) as soon as it is shown.
void WhenModalShown(std::function<void(QWidget*)> act) {
  // The timer lives on the heap because it must outlast this function. It fires inside the event
  // loop that the modal dialog runs, so call this before the click that opens the dialog; after
  // it, the click would already be blocking.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      // The timer stops before act runs, since act may serve events itself and would otherwise be
      // entered again. It is deleted later, not here, because its own signal is still being
      // delivered and it owns the running lambda.
      timer->stop();
      timer->deleteLater();
      act(modal);
    }
  });
  timer->start();
}

// The file is opened without text translation, so CR LF pairs reach the caller as stored. A file
// that cannot be opened gives an empty array, which then fails the caller's comparison.
QByteArray ReadFile(const QString& fileName) {
  QFile file(fileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Qt Test runs the private slots one by one, with init() before and cleanup() after each test and
// each row of a _data slot. Every form is a local of its test, so it is destroyed, and its device
// closed, before cleanup() unloads the library. A form that outlived its test would break that
// order.
class TesterWindowTest : public QObject {
  Q_OBJECT

private slots:
  void init() {
    // A free port for each window's sharing server: test programs run in parallel.
    qputenv(TForm1::kSharePortVariable, "0");
    // The library is loaded before any form exists, since the form writes the version line while
    // it is being built. If the load fails, Qt Test skips the test function.
    QVERIFY(g2::LoadUSBLibrary(VIRTUAL_G2_LIBRARY));
    SetVirtualG2("1");
  }
  void cleanup() { g2::UnloadUSBLibrary(); }

  void startLinesAndVersionLine() {
    TTestForm form;
    // The whole text is compared, so an extra line written by the constructor fails as surely as a
    // missing one.
    QCOMPARE(form.Lines(), kStartLines + QStringList{kVersionLine});
    QCOMPARE(form.Button1->text(), QString("Connect G2"));
    QCOMPARE(form.Button2->text(), QString("Save log"));
    QCOMPARE(form.StatusLine->text(), QString("Not connected"));
    QVERIFY(form.G2().IsServer());
  }

  void sharingPortComesFromTheEnvironment_data() {
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<int>("port");
    // A default QByteArray is null, which the test tells apart from an empty value by isNull() and
    // turns into an unset variable.
    QTest::newRow("unset") << QByteArray() << 2501;
    QTest::newRow("a port") << QByteArray("2600") << 2600;
    QTest::newRow("a free port") << QByteArray("0") << 0;
    // The text is refused as a whole, not read as 25, and 65536 in the next row is one past the
    // highest port number. Both give 2501, the same as an unset variable.
    QTest::newRow("not a number") << QByteArray("25x") << 2501;
    QTest::newRow("out of range") << QByteArray("65536") << 2501;
  }
  void sharingPortComesFromTheEnvironment() {
    QFETCH(QByteArray, variable);
    QFETCH(int, port);
    if (variable.isNull())
      qunsetenv(TForm1::kSharePortVariable);
    else
      qputenv(TForm1::kSharePortVariable, variable);
    TTestForm form;
    QVERIFY(form.G2().ShareConnection());
    // Nothing was clicked, so no server listens yet. Port() is the port asked for and stays 0 in
    // the free-port row, while ServerPort() gives the one in use after a connect.
    QCOMPARE(form.G2().Port(), port);
  }

  void aClientRunsItsStartUpThroughTheWindowsServer() {
    TTestForm form;
    Click(form, form.Button1);
    QVERIFY(form.G2().ServerPort() > 0);
    // The window must hold the complete performance and have an empty send queue before the client
    // joins, or the patch names compared below might not be there yet.
    QTRY_VERIFY_WITH_TIMEOUT(form.G2().Initialized() && form.G2().SendMessageCount() == 0, kStartUpTimeoutMs);
    g2::TG2USB client;
    // The role, host and port are set before SetUSBActive(true), which connects with them.
    client.SetIsServer(false);
    client.SetHost("127.0.0.1");
    client.SetPort(form.G2().ServerPort());
    client.SetUSBActive(true);
    QVERIFY(client.USBActive());
    // The window's server answers on Qt's event loop, the client on its own dispatcher.
    auto& clientDispatcher = static_cast<g2::TQueueDispatcher&>(client.Dispatcher());
    QDeadlineTimer deadline(kStartUpTimeoutMs);
    // Server and client share this one thread, so the loop gives each a short turn: up to 5 ms for
    // Qt's events, then up to 1 ms of waiting for the client's work. Blocking on either side alone
    // would starve the other, which has to answer it.
    while (!(client.Initialized() && client.SendMessageCount() == 0) && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      clientDispatcher.WaitForWork(std::chrono::milliseconds(1));
      clientDispatcher.RunPending();
    }
    // The loop also ends when the deadline passes, so success is checked again here.
    QVERIFY(client.Initialized());
    QCOMPARE(form.G2().GetClientCount(), 1);
    QVERIFY(form.Lines().filter("Client connect : 127.0.0.1").size() == 1);
    for (uint8_t slot = 0; slot < g2::NSLOTS; ++slot)
      QCOMPARE(client.Performance()->GetSlot(slot).PatchName(), form.G2().Performance()->GetSlot(slot).PatchName());
    client.SetUSBActive(false);
    // The window learns of the disconnect through its event loop, so the count falls only while
    // events are served.
    QTRY_COMPARE_WITH_TIMEOUT(form.G2().GetClientCount(), 0, kStartUpTimeoutMs);
  }

  void versionLineWithoutVersionQuery_data() {
    QTest::addColumn<QString>("library");
    QTest::newRow("library missing") << "/nonexistent/libusb-0.1.so.4";
    QTest::newRow("no usb_get_version") << MINIMAL_USB_LIBRARY;
  }
  void versionLineWithoutVersionQuery() {
    QFETCH(QString, library);
    // The hook swallows the message of a load that fails on purpose, and is taken away before the
    // form is built. The result of the load is not checked, since a missing library is one of the
    // rows.
    g2::SetUSBLibraryMessageHook([](const std::string&) {});
    g2::LoadUSBLibrary(library.toStdString());
    g2::SetUSBLibraryMessageHook(nullptr);
    TTestForm form;
    QCOMPARE(form.Lines().last(), QString("LibUSB-win32 get version returns nil"));
  }

  void connectWithoutG2ShowsMessageOnly() {
    SetVirtualG2("0", "vendor,product");
    TTestForm form;
    const QStringList before = form.Lines();
    Click(form, form.Button1);
    QCOMPARE(form.Messages, QStringList{"No g2 device found"});
    QCOMPARE(form.Button1->text(), QString("Connect G2"));
    QCOMPARE(form.Lines(), before);
    QCOMPARE(form.StatusLine->text(), QString("No g2 device found"));
  }

  // This test uses the plain TForm1, so the real message box opens. The "none shown" texts make
  // the comparisons fail if no box ever appears.
  void noG2MessageBoxHasEmptyTitleAndOkButton() {
    SetVirtualG2("0");
    TForm1 form;
    QString text = "none shown";
    QString title = "none shown";
    QMessageBox::StandardButtons buttons;
    WhenModalShown([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (box == nullptr) return;
      text = box->text();
      title = box->windowTitle();
      buttons = box->standardButtons();
      box->accept();
    });
    Click(form, form.Button1);
    QCOMPARE(text, QString("No g2 device found"));
    QCOMPARE(title, QString());
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  }

  void connectWithOneG2RunsTheStartUp() {
    TTestForm form;
    int afterInit = 0;
    form.G2().OnAfterG2Init = [&afterInit](g2::TObject*) { ++afterInit; };
    Click(form, form.Button1);
    QCOMPARE(form.Button1->text(), QString("Disconnect G2"));
    QVERIFY(form.G2().USBActive());
    // Initialized() alone is not enough: the second condition waits until no message is left in
    // the send queue.
    QTRY_VERIFY_WITH_TIMEOUT(form.G2().Initialized() && form.G2().SendMessageCount() == 0, kStartUpTimeoutMs);
    QCOMPARE(afterInit, 1);
    const QString device = form.DeviceReference();
    const QStringList lines = form.LogLines();
    // The expected beginning has 2 + 6 + 5 + 1 = 14 lines, so the new handle line is lines[14] and
    // the message threads start at lines[15].
    const QStringList start = QStringList({"Found G2 USB Device : " + device, "Using device : " + device}) +
                              form.StartLines() + kOpenLines + QStringList{"Claim USB Interface"};
    QCOMPARE(lines.mid(0, start.size()), start);
    QVERIFY(lines[start.size()].startsWith("g2udev handle = ") && lines[start.size()] != kNoHandle);
    QCOMPARE(lines[start.size() + 1], QString("starting message threads."));
    QVERIFY(lines.contains("Start communication"));
    QCOMPARE(form.G2().Performance()->GetSlot(2).PatchName(), std::string("PolySynth Layers"));
    QVERIFY(form.Messages.isEmpty());
  }

  void connectWithTwoG2sOpensOnlyTheFirst() {
    SetVirtualG2("2", "vendor");
    TTestForm form;
    Click(form, form.Button1);
    const QStringList lines = form.LogLines();
    QVERIFY(lines.size() >= 3);
    QVERIFY(lines[0].startsWith("Found G2 USB Device : "));
    QVERIFY(lines[1].startsWith("Found G2 USB Device : "));
    QVERIFY(lines[0] != lines[1]);
    // "Found G2 USB Device : " is 22 characters long, so mid(22) leaves just the address.
    QCOMPARE(lines[0].mid(22), form.DeviceReference());
    QCOMPARE(lines[2], "Using device : " + form.DeviceReference());
    QVERIFY(form.G2().USBActive());

    // The second G2 is still closed: it opens here.
    const g2::TLibUSBBinding& usb = g2::LibUSB();
    // The second device is the first one on the next bus. The address comparison below confirms
    // that it is the one the log listed before it is opened.
    struct usb_device* second = form.G2().G2USBDevice()->bus->next->devices;
    QCOMPARE(QString::number(reinterpret_cast<quintptr>(second)), lines[1].mid(22));
    usb_dev_handle* handle = usb.usb_open(second);
    QVERIFY(handle != nullptr);
    usb.usb_close(handle);
  }

  void failedOpenThenClickOnlyRestoresTheCaption() {
    SetVirtualG2("1", "", "open");
    TTestForm form;
    Click(form, form.Button1);
    const QStringList expected =
        form.StartLines() + kOpenLines.mid(0, 3) + QStringList({"Unable to open device.", kNoHandle});
    QCOMPARE(form.LogLines().mid(2), expected);
    // The caption follows the click and not the result: after a failed start it offers "Disconnect
    // G2" while no device is open, and the next click merely puts it back without logging a line.
    QCOMPARE(form.Button1->text(), QString("Disconnect G2"));
    QVERIFY(!form.G2().USBActive());
    QCOMPARE(form.StatusLine->text(),
             QString("Not connected: the G2 could not be opened, configured or claimed (see the log)"));
    QVERIFY(!form.StartUpDone());

    const QStringList before = form.Lines();
    Click(form, form.Button1);
    QCOMPARE(form.Button1->text(), QString("Connect G2"));
    QCOMPARE(form.Lines(), before);
  }

  void failedClaimIsAFailedStart() {
    SetVirtualG2("1", "", "claim");
    TTestForm form;
    Click(form, form.Button1);
    // Unlike a failed open, a failed claim leaves an open device behind, so the release and close
    // lines must follow before the handle is 0000 again.
    const QStringList expected = form.StartLines() + kOpenLines +
                                 QStringList({"Claim USB Interface", "Unable to claim the interface."}) + kCloseLines +
                                 QStringList{kNoHandle};
    QCOMPARE(form.LogLines().mid(2), expected);
    QCOMPARE(form.Button1->text(), QString("Disconnect G2"));
    QVERIFY(!form.G2().USBActive());  // the device closed again: nothing runs

    const QStringList before = form.Lines();
    Click(form, form.Button1);
    QCOMPARE(form.Button1->text(), QString("Connect G2"));
    QCOMPARE(form.Lines(), before);
  }

  void disconnect() {
    TTestForm form;
    Click(form, form.Button1);
    QTRY_VERIFY_WITH_TIMEOUT(form.StartUpDone(), kStartUpTimeoutMs);
    QVERIFY(form.G2().Initialized());
    QCOMPARE(form.StatusLine->text(), QString("Connected to Virtual G2, performance \"Four Slots\": start-up done"));
    const int before = form.Lines().size();
    Click(form, form.Button1);
    // Only lines added by the second click are kept. The last four are then one line for the
    // emptied buffer, two from kCloseLines and one for the server thread.
    const QStringList stop = form.Lines().mid(before);
    QCOMPARE(stop.first(), QString("Closing connection."));
    QVERIFY(stop.contains("Stop G2 message stream."));
    // The sharing port closes last, so that clients see everything up to the end.
    QCOMPARE(stop.mid(stop.size() - 4),
             QStringList{"Empty recieve message buffer."} + kCloseLines + QStringList{"Stop server thread."});
    QCOMPARE(form.Button1->text(), QString("Connect G2"));
    QVERIFY(!form.G2().USBActive());
    QCOMPARE(form.G2().LastResponseMessage(), g2::ANSWER_OK);  // the G2 acknowledged the stop
    QCOMPARE(form.StatusLine->text(), QString("Disconnected"));
    QVERIFY(!form.StartUpDone());
  }

  void aLostConnectionShowsWhyOnTheStatusLine() {
    // The G2 takes no more data after five writes: the start-up cannot finish.
    qputenv("G2_VIRTUAL_FAULTS", "stall-bulkout:5");
    TTestForm form;
    Click(form, form.Button1);
    QTRY_VERIFY_WITH_TIMEOUT(!form.G2().USBActive(), kStartUpTimeoutMs);
    qunsetenv("G2_VIRTUAL_FAULTS");
    // The status text is polled separately, as it may be written later than the moment USBActive()
    // turns false.
    QTRY_COMPARE_WITH_TIMEOUT(form.StatusLine->text(),
                              QString("Connection lost: The G2 does not take data: writes to it time out."),
                              kStartUpTimeoutMs);
    QVERIFY(!form.StartUpDone());
  }

  void closingAConnectedWindowClosesTheDevice() {
    struct usb_device* device = nullptr;
    {
      TTestForm form;
      Click(form, form.Button1);
      QVERIFY(form.G2().USBActive());
      // The pointer is kept because the form ends with this block. The device list belongs to the
      // library, which stays loaded until cleanup(), so the pointer can still be opened
      // afterwards.
      device = form.G2().G2USBDevice();
    }
    usb_dev_handle* handle = g2::LibUSB().usb_open(device);
    QVERIFY(handle != nullptr);
    g2::LibUSB().usb_close(handle);
  }

  void saveLogWritesEveryLineWithCrLf() {
    QTemporaryDir folder;
    TTestForm form;
    form.SaveFileName = folder.filePath("log.txt");
    Click(form, form.Button1);
    // The start-up has to be over before saving, or lines arriving between the save and the
    // comparison would make the two differ.
    QTRY_VERIFY_WITH_TIMEOUT(form.G2().Initialized() && form.G2().SendMessageCount() == 0, kStartUpTimeoutMs);
    Click(form, form.Button2);
    QCOMPARE(form.DialogSuffix, QString("txt"));
    const QByteArray saved = ReadFile(form.SaveFileName);
    // The plain text of the whole area shows a no-break space (a byte A0 in a hex dump's
    // character column) as a space; the saved lines keep it.
    QByteArray savedPlain = saved;
    savedPlain.replace("\xC2\xA0", " ");
    QCOMPARE(savedPlain, (form.Lines().join("\r\n") + "\r\n").toUtf8());
    // The last element has no address and no line end after it, so this checks a prefix that stops
    // in the middle of a line.
    QVERIFY(saved.startsWith((kStartLines + QStringList{kVersionLine, "Found G2 USB Device : "}).join("\r\n").toUtf8()));
    QVERIFY(saved.contains("Claim USB Interface\r\ng2udev handle = "));
    // Equal counts mean that each LF has its CR in front, and the first condition rules out a CR
    // added twice.
    QVERIFY(!saved.contains("\r\r") && saved.count('\n') == saved.count("\r\n"));
  }

  void saveLogCancelledDoesNothing() {
    TTestForm form;
    Click(form, form.Button2);
    QCOMPARE(form.DialogSuffix, QString("txt"));
    QVERIFY(form.Messages.isEmpty());  // no attempt to write a file without a name
  }

  void saveDialogAppendsTheDefaultSuffix() {
    QTemporaryDir folder;
    TForm1 form;
    WhenModalShown([&](QWidget*) {  // the user types a name without extension and presses Return
      form.SaveDialog1->setDirectory(folder.path());
      // "fileNameEdit" is the object name inside Qt's own file dialog. A native dialog has no such
      // child, and the check below would then fail.
      auto* nameEdit = form.SaveDialog1->findChild<QLineEdit*>("fileNameEdit");
      QVERIFY(nameEdit != nullptr);
      nameEdit->setText("typed");
      QTest::keyClick(nameEdit, Qt::Key_Return);
    });
    Click(form, form.Button2);
    // The empty last element makes join() end the text with CR LF, as the saved file does.
    QCOMPARE(ReadFile(folder.filePath("typed.txt")), (kStartLines + QStringList{kVersionLine, ""}).join("\r\n").toUtf8());
  }

  void logLinesFromAnotherThreadArriveInOrderWithoutBlocking() {
    TTestForm form;
    const int before = form.Lines().size();
    constexpr int kLines = 200;
    // The future is declared after the form, so it is destroyed first, and its destructor waits
    // for the thread. The worker thus cannot outlive the form it refers to.
    auto worker = std::async(std::launch::async, [&form] {
      for (int i = 0; i < kLines; ++i) form.G2().add_log_line("line " + std::to_string(i), g2::LOGCMD_NUL);
    });
    // The user-interface thread serves no events meanwhile: a hand-over that waited
    // for it would never finish.
    QVERIFY(worker.wait_for(std::chrono::seconds(60)) == std::future_status::ready);
    QCOMPARE(form.Lines().size(), before);  // handed over, not appended on the other thread
    QCoreApplication::processEvents();
    QStringList expected;
    for (int i = 0; i < kLines; ++i) expected << QString("line %1").arg(i);
    QCOMPARE(form.Lines().mid(before), expected);
  }
};

// QTEST_MAIN supplies main() with a QApplication, which the widgets need. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TesterWindowTest)
#include "tester_window_test.moc"
