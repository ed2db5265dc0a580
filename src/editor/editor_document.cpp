#include "editor_document.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

#include <utility>
#include <vector>

namespace g2 {

namespace {

// The transport standing alone: it never opens a device (it is the server role without
// one, which applies every command to its model at once), and a message box of the
// library has nobody to show it to.
class TStandaloneG2USB : public TG2USB {
public:
  TStandaloneG2USB() {
    SetIsServer(true);
    SetClientType(ctEditor);
  }
  int G2MessageDlg(const std::string& /*tekst*/, int /*code*/) override { return 0; }
};

}  // namespace

TEditorDocument::TEditorDocument(QObject* parent) : QObject(parent) {
  FPump.setInterval(kPumpIntervalMs);
  FPump.setTimerType(Qt::PreciseTimer);
  connect(&FPump, &QTimer::timeout, this, &TEditorDocument::Pump);
  MakeStandalone();
}

TEditorDocument::~TEditorDocument() {
  FPump.stop();
  FSession.reset();
}

bool TEditorDocument::Connected() const { return FSession != nullptr && FG2->USBActive(); }

QString TEditorDocument::Description() const {
  switch (FSource) {
    case TSource::G2:
      if (!Connected()) return QStringLiteral("The connection to the G2 ended");
      return FServerText.empty() ? QStringLiteral("Connected to the G2")
                                 : QStringLiteral("Connected to the G2 shared at %1").arg(QString::fromStdString(FServerText));
    case TSource::File:
      return QStringLiteral("File %1 (no G2 connected)").arg(QFileInfo(FFileName).fileName());
    case TSource::New:
      break;
  }
  return QStringLiteral("No G2 connected, no file open");
}

void TEditorDocument::MakeStandalone() {
  auto standalone = std::make_unique<TStandaloneG2USB>();
  if (FStandalone) standalone->ShareModuleDefs(*FStandalone);
  FStandalone = std::move(standalone);
  FG2 = FStandalone.get();
  HookEvents();
}

bool TEditorDocument::Connect(const std::string& aLibraryPath, const TG2SessionServer& aServer, std::string& aWhy) {
  Disconnect();
  emit ModelGoing();
  QPointer<TEditorDocument> self(this);
  // The session's lines come on any thread.
  auto session = std::make_unique<TG2Session>(aLibraryPath, [self](const std::string& line, bool error) {
    const QString text = QString::fromStdString(line);
    QMetaObject::invokeMethod(
        self.data(), [self, text, error] {
          if (self) emit self->LogLine(text, error);
        },
        Qt::QueuedConnection);
  });
  session->G2().ShareModuleDefs(*FStandalone);
  FG2 = &session->G2();
  FSession = std::move(session);
  HookEvents();
  FSource = TSource::G2;
  FPerformanceFile = false;
  FFileName.clear();
  FServerText = aServer.Enabled() ? aServer.Host + ":" + std::to_string(aServer.Port) : std::string();
  const TG2Session::TStart start =
      FSession->Start(aServer, [this](int requestsDone) { emit StartUpProgress(requestsDone); });
  if (start != TG2Session::TStart::stStarted) {
    aWhy = FSession->Why();
    Disconnect();
    return false;
  }
  FPump.start();
  emit ConnectionChanged(true);
  for (int slot = 0; slot < NSLOTS; ++slot) emit PatchReplaced(slot);
  emit PerformanceChanged();
  return true;
}

void TEditorDocument::Disconnect() {
  if (!FSession) return;
  emit ModelGoing();
  FPump.stop();
  const bool wasConnected = FG2->USBActive();
  FSession->Stop();
  FG2 = FStandalone.get();
  FSession.reset();
  FStandalone.reset();
  MakeStandalone();
  FSource = TSource::New;
  FServerText.clear();
  if (wasConnected) emit ConnectionChanged(false);
  for (int slot = 0; slot < NSLOTS; ++slot) emit PatchReplaced(slot);
  emit PerformanceChanged();
}

bool TEditorDocument::LoadDefinitions(const QString& aFolder, QString& aError) {
  QString folder = aFolder;
  if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  try {
    FStandalone->LoadModuleDefs(folder.toStdString());
  } catch (const EG2Error& error) {
    aError = QString::fromStdString(error.what());
    return false;
  }
  if (FG2 != FStandalone.get()) FG2->ShareModuleDefs(*FStandalone);
  FDefinitionsFolder = aFolder;
  return true;
}

void TEditorDocument::TakePatchFile(uint8_t aSlot, const std::vector<uint8_t>& aPatchFile) {
  TMemoryStream stream(aPatchFile);
  FG2->GetSlot(aSlot).GetPatch().LoadFromFile(stream);
}

void TEditorDocument::OpenFile(const QString& aPath) {
  // Read before anything changes: a file that does not load leaves the model as it was.
  TLoadedData loaded = LoadContainerFile(aPath.toStdString(), FStandalone.get());
  const bool performance = loaded.IsPerformance();
  // The model's own classes read a patch again from a plain patch file (the container's
  // wrapping is gone by then; the data is the same).
  const std::vector<uint8_t> data =
      performance ? std::vector<uint8_t>() : SaveContainer(*loaded.Data, TContainerKind::PatchFile);
  auto fresh = std::make_unique<TStandaloneG2USB>();
  fresh->ShareModuleDefs(*FStandalone);
  TMemoryStream stream(data);
  if (performance) {
    // As the G2 takes a performance: the upload, which the transport without a device
    // applies to its model at once (settings, the four patches, the global knobs).
    if (!fresh->GetPerformance().SendSetPerformanceMessage(loaded.Name.substr(0, 16), *loaded.Performance()))
      throw EG2Error("The performance could not be taken.");
  } else {
    fresh->GetSlot(0).GetPatch().LoadFromFile(stream);
    fresh->GetSlot(0).SetPatchName(loaded.Name.substr(0, 16));
  }
  // The dump's name and slot fields go back into a dump saved from it.
  if (loaded.Container == TContainerKind::SysEx) {
    if (performance)
      fresh->Performance()->TakeMidiFields(*loaded.Data);
    else
      fresh->GetSlot(0).GetPatch().TakeMidiFields(*loaded.Data);
  }
  Disconnect();
  emit ModelGoing();
  FStandalone = std::move(fresh);
  FG2 = FStandalone.get();
  HookEvents();
  FSource = TSource::File;
  FPerformanceFile = performance;
  FFileName = aPath;
  for (int slot = 0; slot < NSLOTS; ++slot) emit PatchReplaced(slot);
  emit PerformanceChanged();
  emit SelectedSlotChanged(SelectedSlot());
}

TContainerKind TEditorDocument::SaveKind(const QString& aPath) const {
  if (std::optional<TContainerKind> kind = ContainerKindFromPath(aPath.toStdString())) return *kind;
  return FPerformanceFile ? TContainerKind::PerformanceFile : TContainerKind::PatchFile;
}

void TEditorDocument::SaveFile(const QString& aPath, TContainerKind aKind) {
  const std::string path = aPath.toStdString();
  // A performance container takes the performance; a dump what was opened (with a G2:
  // the selected patch).
  const bool performance = aKind == TContainerKind::PerformanceFile || aKind == TContainerKind::Bank ||
                           (aKind == TContainerKind::SysEx && FPerformanceFile);
  if (performance) {
    SaveContainerFile(path, *FG2->Performance(), aKind);
  } else {
    const uint8_t slot = SelectedSlot();
    SaveContainerFile(path, FG2->GetSlot(slot).GetPatch(), aKind, FG2->GetSlot(slot).PatchName());
  }
  if (FSource != TSource::G2) {
    FFileName = aPath;
    FSource = TSource::File;
  }
}

uint8_t TEditorDocument::SelectedSlot() {
  const uint8_t slot = FG2->Performance()->SelectedSlot();
  return slot < NSLOTS ? slot : 0;
}

TG2USBPatch& TEditorDocument::SelectedPatch() { return FG2->GetSlot(SelectedSlot()).GetPatch(); }

bool TEditorDocument::Send(std::unique_ptr<TG2SendMessage> aCommand,
                           std::function<void(bool applied, QString why)> aOnEnd) {
  if (!aCommand) return false;
  QPointer<TEditorDocument> self(this);
  return FG2->SendCmdMessage(std::move(aCommand), [self, onEnd = std::move(aOnEnd)](const TRequestOutcome& outcome) {
    if (!self || !onEnd) return;
    QString why = QString::fromStdString(outcome.Reason);
    if (outcome.Kind == TRequestOutcome::TKind::rkRefused)
      why = QStringLiteral("The G2 refused it (error %1).").arg(outcome.ErrorNo);
    onEnd(outcome.Acknowledged(), why);
  });
}

void TEditorDocument::Pump() {
  if (!FSession) return;
  auto& dispatcher = static_cast<TQueueDispatcher&>(FG2->Dispatcher());
  const bool active = FG2->USBActive();
  if (dispatcher.RunPending() > 0) emit Processed();
  if (active && !FG2->USBActive()) {
    // The G2 went (unplugged, or the sharing server stopped): the window shows that.
    FPump.stop();
    emit ConnectionChanged(false);
  }
}

void TEditorDocument::HookEvents() {
  TG2USB& g2 = *FG2;
  g2.OnParameterChange = [this](TObject*, int, uint8_t slot, uint8_t variation, TLocationType location,
                                uint8_t module, uint8_t param, uint8_t) {
    emit ParameterChanged(slot, variation, location, module, param);
  };
  g2.OnModuleModeChange = [this](TObject*, int, uint8_t slot, TLocationType location, uint8_t module, uint8_t mode,
                                 uint8_t) { emit ModeChanged(slot, location, module, mode); };
  g2.OnPatchUpdate = [this](TObject*, int, int slot) { emit PatchReplaced(slot); };
  // A patch (or, slot 4, a performance) was loaded on the G2's panel: it is read again,
  // and its events show it when it is in.
  g2.OnAfterRetrievePatch = [this](TObject*, int, uint8_t slot, uint8_t, uint8_t) {
    if (!Connected()) return;
    if (slot < NSLOTS)
      FG2->GetSlot(slot).USBStartInit(false);
    else
      FG2->GetPerformance().USBStartInit(false);
  };
  g2.OnPerfSettingsUpdate = [this](TObject*, int, bool) { emit PerformanceChanged(); };
  g2.OnSelectSlot = [this](TObject*, int, int slot) { emit SelectedSlotChanged(slot); };
  g2.OnVariationChange = [this](TObject*, int, int slot, int variation) { emit VariationChanged(slot, variation); };
  g2.OnAddModule = [this](TObject*, int, TG2FileModule*) { emit ModulesChanged(SelectedSlot()); };
  g2.OnDeleteModule = [this](TObject*, int, TLocationType, int) { emit ModulesChanged(SelectedSlot()); };
  g2.OnAddCable = [this](TObject*, int, TG2FileCable*) { emit ModulesChanged(SelectedSlot()); };
  g2.OnDeleteCable = [this](TObject*, int, TLocationType, int, int, int, int) { emit ModulesChanged(SelectedSlot()); };
  g2.OnSetModuleLabel = [this](TObject*, int, int slot, TLocationType, int) { emit ModulesChanged(slot); };
  g2.OnAssignKnob = [this](TObject*, int, uint8_t, int) { emit AssignmentsChanged(); };
  g2.OnDeassignKnob = [this](TObject*, int, uint8_t, int) { emit AssignmentsChanged(); };
  g2.OnAssignGlobalKnob = [this](TObject*, int, int) { emit AssignmentsChanged(); };
  g2.OnDeassignGlobalKnob = [this](TObject*, int, int) { emit AssignmentsChanged(); };
}

}  // namespace g2
