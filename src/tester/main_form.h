#pragma once

#include <QWidget>

#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include <g2synth/g2_usb.h>
#include "qt_dispatcher.h"

class QFileDialog;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace g2 {

// The connection tester's window: "Connect G2" lists the G2 devices, connects to the
// first one and runs the G2's start-up (or disconnects again), "Save log" saves the
// text area to a file, the text area shows every log line of the library, and the
// status line below it says where the connection stands. The
// window owns one TG2USB for its whole life, whose messages are processed on the
// window's thread through a dispatcher on Qt's event loop. While connected, the window
// shares its G2 over TCP on 127.0.0.1 at G2().Port() (2501 unless set otherwise). While connected, the window
// shares its G2 over TCP on 127.0.0.1 at SharePort() (the transport's Port). All members run on the
// window's (user-interface) thread; log lines that the library writes on other threads
// are handed over to it without waiting.
class TForm1 : public QWidget {
  Q_OBJECT

public:
  // Creates the window and its TG2USB and writes the start lines and the USB library's
  // version line. The USB library is bound before (LoadUSBLibrary).
  explicit TForm1(QWidget* parent = nullptr);
  // Stops a running connection first; its log lines still reach the text area.
  ~TForm1() override;

  // The environment variable that sets the sharing port.
  static constexpr const char* kSharePortVariable = "G2_SHARE_PORT";
  // The sharing port of a new window: G2_SHARE_PORT when it holds a number 0-65535 (0:
  // a free port, see G2().ServerPort()), else 2501.
  static int SharePort();
  // Sets port to the TCP port number that text holds (0-65535); false, port unchanged,
  // when text holds none.
  static bool PortFromText(const QString& text, int& port);

  // Connects to the first G2 found, or disconnects, by the caption of Button1.
  void Button1Click();
  // Saves the text area through the save dialog, lines ended by CR LF.
  void Button2Click();

  // The status line shows the start-up done (OnAfterG2Init has run since the last
  // connect).
  bool StartUpDone() const { return FStartUpDone; }

  TG2USB& G2() { return *FG2; }
  const TG2USB& G2() const { return *FG2; }

  QFrame* Panel1;
  QPushButton* Button1;
  QPushButton* Button2;
  QPlainTextEdit* Memo1;
  // Where the connection stands: "Not connected", the start-up's progress, "Connected to
  // ...: start-up done", why a connect failed or the connection was lost.
  QLabel* StatusLine;
  QFileDialog* SaveDialog1;

protected:
  // Shows text in a modal message box with an empty title and an OK button.
  virtual void ShowMessage(const QString& text);
  // Runs SaveDialog1; returns the chosen file name, or an empty string when cancelled.
  virtual QString ExecuteSaveDialog();

private:
  // The library's log-line callback; called on any thread.
  void G2LogLine(const std::string& logLine);
  void AppendLine(const QString& line);
  void SetStatus(const QString& text);
  // Appends the lines that other threads queued (the window's thread).
  void AppendQueuedLines();

  // Lines of other threads wait here for the window's thread, at most
  // kMaxQueuedLogLines (the library's log bound): past it the oldest go, as in the
  // library's log lists. One queued call drains them all.
  static constexpr size_t kMaxQueuedLogLines = 100000;
  std::mutex FQueuedLinesLock;  // guards the two members below
  std::deque<QString> FQueuedLines;
  bool FDrainPosted = false;

  // Declared before the transport, which uses it until it goes.
  std::unique_ptr<TQtDispatcher> FDispatcher;
  std::unique_ptr<TG2USB> FG2;
  bool FStartUpDone = false;
};

}  // namespace g2
