#pragma once

#include <QWidget>

#include <memory>
#include <string>

#include "g2_usb.h"
#include "qt_dispatcher.h"

class QFileDialog;
class QFrame;
class QPlainTextEdit;
class QPushButton;

namespace g2 {

// The connection tester's window: "Connect G2" lists the G2 devices, connects to the
// first one and runs the G2's start-up (or disconnects again), "Save log" saves the
// text area to a file, and the text area shows every log line of the library. The
// window owns one TG2USB for its whole life, whose messages are processed on the
// window's thread through a dispatcher on Qt's event loop. All members run on the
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

  // Connects to the first G2 found, or disconnects, by the caption of Button1.
  void Button1Click();
  // Saves the text area through the save dialog, lines ended by CR LF.
  void Button2Click();

  TG2USB& G2() { return *FG2; }
  const TG2USB& G2() const { return *FG2; }

  QFrame* Panel1;
  QPushButton* Button1;
  QPushButton* Button2;
  QPlainTextEdit* Memo1;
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

  // Declared before the transport, which uses it until it goes.
  std::unique_ptr<TQtDispatcher> FDispatcher;
  std::unique_ptr<TG2USB> FG2;
};

}  // namespace g2
