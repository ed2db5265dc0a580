#pragma once

#include <array>
#include <cstdint>

#include "bank_store.h"
#include "device_setup.h"
#include "g2_protocol.h"
#include "g2_file.h"
#include "synth_settings.h"

namespace g2 {

class TG2FilePatch;
class TG2FilePerformance;
class TG2FileSlot;

// A parameter as messages name it.
struct TParamAddress {
  uint8_t Location = LOCATION_PATCH_SETTINGS;
  uint8_t Module = PATCH_VOLUME;
  uint8_t Param = VOLUME_LEVEL;
};

// What the virtual G2 holds: synth settings, a performance of four slots with their
// patches and global knobs (in a component of the file model), the bank list, the
// versions and the small state of its panel. Not thread-safe: the device guards it with
// its model lock.
class TVirtualSynth {
public:
  static constexpr uint8_t kDefaultPerfVersion = 1;

  // Builds what setup asks for: the definitions of DefsFolder, the performance of
  // PerformanceFile (else the built-in one), the bank list of BanksFolder (empty for
  // an empty folder; the built-in one without a folder or when it cannot be read). A file that does not load is reported on standard error and the
  // built-in content is used instead.
  explicit TVirtualSynth(const TDeviceSetup& setup);
  // Unlinks the global knobs first (UnlinkGlobalKnobs).
  ~TVirtualSynth();
  TVirtualSynth(const TVirtualSynth&) = delete;
  TVirtualSynth& operator=(const TVirtualSynth&) = delete;

  TG2File& Component() { return FComponent; }
  TG2FilePerformance& Performance() { return *FComponent.Performance(); }
  // Slot 0-3 and its patch; the caller checks the index.
  TG2FileSlot& Slot(uint8_t slot);
  TG2FilePatch& Patch(uint8_t slot);

  TSynthSettings Settings;
  TBankStore Banks;
  uint8_t PerfVersion = kDefaultPerfVersion;
  std::array<uint8_t, NSLOTS> SlotVersions{2, 3, 4, 5};
  std::array<TParamAddress, NSLOTS> Selected{};  // the selected parameter of each slot
  std::array<uint8_t, NSLOTS> ParamPage{};       // sent as "2D page" in slot B's patch answer
  uint8_t ParamMode = 0;                          // the last S_SET_PARAM_MODE value
  bool Streaming = false;                         // between start and stop of communication
  bool StrictVersions = true;
  int ListEntries = 64;

private:
  void LoadPerformanceFile(const std::string& fileName);
  // False when the folder cannot be read (reported on standard error).
  bool LoadBanksFolder(const std::string& folder);

  TG2File FComponent;
};

}  // namespace g2
