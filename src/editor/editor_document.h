#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <g2synth/usb.h>

namespace g2 {

// What the editor works on: the performance and the four patches of a transport
// (TG2USB), either connected to a G2 through a session (the first G2 on the USB bus, the
// virtual G2, or a sharing server) or standing alone with a patch or performance file
// loaded into it. Without a connection the transport applies every command to its model
// at once, so editing, undo and selection go the same way with a file as with a G2.
//
// The library's events run on this object's thread: while connected, a timer pumps the
// session's dispatcher every few milliseconds (the session's waits do the same during
// the start-up). They come out as the signals below. One thread (the window's).
class TEditorDocument : public QObject {
  Q_OBJECT

public:
  // Where the model comes from.
  enum class TSource { New, File, G2 };
  // How often the session's dispatcher is pumped while connected.
  static constexpr int kPumpIntervalMs = 4;

  explicit TEditorDocument(QObject* parent = nullptr);
  ~TEditorDocument() override;

  // The transport whose model the window shows: the session's while connected, else the
  // one standing alone. Valid until the next Connect or Disconnect.
  TG2USB& G2() { return *FG2; }
  TSource Source() const { return FSource; }
  bool Connected() const;
  // Whether the model holds a performance file's contents (else a patch's, or the G2's).
  bool IsPerformanceFile() const { return FPerformanceFile; }
  // The file last opened or saved; empty for none.
  const QString& FileName() const { return FFileName; }
  // One line for the status bar: what is connected or open.
  QString Description() const;

  // Connects through a session that loads aLibraryPath (empty: the library that
  // G2_USB_LIBRARY names, else the system's) and runs the G2's start-up; aServer enabled
  // goes through that sharing server. The definitions loaded before are kept. false
  // with aWhy when the start-up did not end well (the connection is stopped then).
  bool Connect(const std::string& aLibraryPath, const TG2SessionServer& aServer, std::string& aWhy);
  // Stops the connection; the model goes back to a new, empty one.
  void Disconnect();

  // Loads ModuleDef.xml and ParamDef.xml from aFolder; false with aError when they do not
  // load (the definitions before stay). Applies to files opened and patches read after it.
  bool LoadDefinitions(const QString& aFolder, QString& aError);
  bool HasDefinitions() const { return FG2->ModuleDefList() != nullptr; }
  const QString& DefinitionsFolder() const { return FDefinitionsFolder; }

  // Opens a patch or performance file of any container (a connection is stopped first):
  // a patch goes into slot A, a performance fills the four slots. Raises EG2Error with
  // the library's text when the file does not load; the model is as before then.
  void OpenFile(const QString& aPath);
  // Saves into aPath in the container aKind, atomically: the performance for a
  // performance container (and a dump of an opened performance file), else the selected
  // slot's patch. Raises EG2Error (the file errors).
  void SaveFile(const QString& aPath, TContainerKind aKind);
  // The container a save to aPath gives: its extension's, else the one that fits.
  TContainerKind SaveKind(const QString& aPath) const;

  // The selected slot's patch and index.
  uint8_t SelectedSlot();
  TG2USBPatch& SelectedPatch();

  // Hands an editing command (with the undo it carries) to the transport; aOnEnd is told
  // on this thread whether it was applied, and the reason when not. false when it was
  // not queued (aOnEnd is then not told).
  bool Send(std::unique_ptr<TG2SendMessage> aCommand, std::function<void(bool applied, QString why)> aOnEnd);

signals:
  // The transport and its patches are about to go (a connection, a disconnection, a
  // file opened): let every pointer into them go.
  void ModelGoing();
  // A slot's patch was read anew (its modules, parameters and cables are new objects).
  void PatchReplaced(int slot);
  // A value of a slot's patch changed (by this program, on the G2's panel, by another
  // program sharing the G2, or by an undo).
  void ParameterChanged(int slot, int variation, int location, int module, int param);
  void ModeChanged(int slot, int location, int module, int mode);
  // Modules or cables of a slot's patch were added or deleted.
  void ModulesChanged(int slot);
  // A knob, controller or global knob assignment changed.
  void AssignmentsChanged();
  // The performance's name, settings or slots changed.
  void PerformanceChanged();
  void SelectedSlotChanged(int slot);
  void VariationChanged(int slot, int variation);
  // Messages of the G2 were processed (a round of the pump did work).
  void Processed();
  // The connection started or ended.
  void ConnectionChanged(bool connected);
  // A line of the library's log (connected only); error lines are marked.
  void LogLine(const QString& line, bool error);
  // The G2's start-up has completed this many of its requests (during Connect).
  void StartUpProgress(int requestsDone);

private:
  // Makes a fresh transport standing alone, with the definitions before.
  void MakeStandalone();
  // Points the library's events of G2() at the signals.
  void HookEvents();
  // Pumps the session's dispatcher (the timer).
  void Pump();
  // Takes the bytes of a patch or performance file into the model's slot aSlot's patch
  // (or the performance), as a file load does.
  void TakePatchFile(uint8_t aSlot, const std::vector<uint8_t>& aPatchFile);

  std::unique_ptr<TG2Session> FSession;
  std::unique_ptr<TG2USB> FStandalone;
  TG2USB* FG2 = nullptr;
  TSource FSource = TSource::New;
  bool FPerformanceFile = false;
  QString FFileName;
  QString FDefinitionsFolder;
  std::string FServerText;  // "host:port" of a sharing server, else empty
  QTimer FPump;
};

}  // namespace g2
