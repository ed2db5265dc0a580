#pragma once

// Numbers of the model that every layer and a program share: counts, locations, the
// sharing port, log commands, patch-settings indices, colours, the module grid and the
// shared enumerations. Every value is fixed by the G2 or by the file formats. The bytes
// of the G2's USB protocol are the library's own (g2_protocol.h).

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace g2 {

// Counts.
inline constexpr int NSLOTS = 4;       // slots A-D
inline constexpr int NVARIATIONS = 9;  // eight variations and the init variation
inline constexpr int NMORPHS = 8;

// Locations and data kinds.
inline constexpr uint8_t LOCATION_FX = 0;
inline constexpr uint8_t LOCATION_VA = 1;
inline constexpr uint8_t LOCATION_PATCH_SETTINGS = 2;
inline constexpr uint8_t PATCH_DATA = 0;
inline constexpr uint8_t PERF_DATA = 1;

// The TCP port a sharing server listens on and a client connects to, by default.
inline constexpr uint16_t DEFAULT_PORT = 2501;

// The G2's answer to a command or a system request, as TG2Mess::LastResponseMessage
// tells it: acknowledged or refused.
inline constexpr uint8_t ANSWER_OK = 0x7F;
inline constexpr uint8_t ANSWER_ERROR = 0x7E;

// Log commands.
inline constexpr int LOGCMD_NUL = 0;  // plain line
inline constexpr int LOGCMD_HDR = 1;  // header
inline constexpr int LOGCMD_ERR = 2;  // error
inline constexpr int LOGCMD_TAB = 3;  // indented line

// Patch-settings groups (module index in the location ltPatch) and their settings
// (parameter index).
inline constexpr uint8_t PATCH_MORPH = 1;  // 0-7 the dials, 8-15 the modes of the morphs
inline constexpr uint8_t PATCH_VOLUME = 2;
inline constexpr uint8_t VOLUME_LEVEL = 0;
inline constexpr uint8_t VOLUME_MUTE = 1;
inline constexpr uint8_t PATCH_GLIDE = 3;
inline constexpr uint8_t GLIDE_TYPE = 0;
inline constexpr uint8_t GLIDE_SPEED = 1;
inline constexpr uint8_t PATCH_BEND = 4;
inline constexpr uint8_t BEND_ON_OFF = 0;
inline constexpr uint8_t BEND_RANGE = 1;
inline constexpr uint8_t PATCH_VIBRATO = 5;
inline constexpr uint8_t VIBRATO_MOD = 0;
inline constexpr uint8_t VIBRATO_DEPTH = 1;
inline constexpr uint8_t VIBRATO_RATE = 2;
inline constexpr uint8_t PATCH_ARPEGGIATOR = 6;
inline constexpr uint8_t ARP_ON_OFF = 0;
inline constexpr uint8_t ARP_SPEED = 1;
inline constexpr uint8_t ARP_DIRECTION = 2;
inline constexpr uint8_t ARP_OCTAVES = 3;
inline constexpr uint8_t PATCH_SUSTAIN = 7;
inline constexpr uint8_t OCTAVE_SHIFT = 0;
inline constexpr uint8_t SUSTAIN_PEDAL = 1;
// Declared for completeness; the group number is the same as PATCH_BEND's and the
// library never selects by it.
inline constexpr uint8_t PATCH_ENV = 4;
inline constexpr uint8_t ENV_ATTACK = 1;
inline constexpr uint8_t ENV_DECAY = 2;
inline constexpr uint8_t ENV_SUSTAIN = 3;
inline constexpr uint8_t ENV_RELEASE = 4;

// Module colour numbers.
inline constexpr uint8_t COLOR_RED = 0;
inline constexpr uint8_t COLOR_BLUE = 1;
inline constexpr uint8_t COLOR_YELLOW = 2;
inline constexpr uint8_t COLOR_ORANGE = 3;
inline constexpr uint8_t COLOR_GREEN = 4;
inline constexpr uint8_t COLOR_PURPLE = 5;
inline constexpr uint8_t COLOR_WHITE = 6;

// Enumerations, each stored as one byte.
enum TLocationType : uint8_t { ltFX, ltVA, ltPatch };
enum TClientType : uint8_t { ctEditor, ctVST };
enum TMessageDataType : uint8_t { mdtResponseMessage, mdtSendMessage };
enum TParamType : uint8_t { ptParam, ptMode };
enum TConnectorType : uint8_t { ctAudio, ctLogic, ctControl };
enum TConnectorKind : uint8_t { ckInput, ckOutput };
enum TBandwidthType : uint8_t { btStatic, btDynamic };
enum TKnobType : uint8_t { ktBig, ktMedium, ktSmall, ktExtraSmall, ktReset, ktResetMedium, ktSlider, ktSeqSlider };
enum TButtonTextType : uint8_t { bttNormal, bttPush, bttCheck, bttCheckBox };
enum TOrientationType : uint8_t { otHorizontal, otVertical };
enum TIconType : uint8_t { itNone, itUp, itDown, itLeft, itRight, itCheck, itSine, itSaw, itPulse, itTri, itPulse25, itPulse10 };
enum TLedType : uint8_t { ltSequencer, ltGreen, ltMiniVU };

// A growable array of bytes.
using TByteBuffer = std::vector<uint8_t>;

// Name tables.
inline constexpr std::array<std::string_view, 8> STD_MORPH_NAMES = {
    "Wheel", "Vel", "Keyb", "Aft.Tch", "Sust.Pd", "Ctrl.Pd", "P.Stick", "G.Wh 2"};
inline constexpr std::array<std::string_view, 5> PARAM_PAGE_NAMES = {"Osc", "LFO", "Env", "Filter", "Effect"};
inline constexpr std::array<std::string_view, 16> CATEGORIES = {
    "None", "Acoustic", "Sequencer", "Bass", "Classic", "Drum",  "Fantasy",  "FX",
    "Lead", "Organ",    "Pad",       "Piano", "Synth",  "Audio in", "User1", "User2"};
inline constexpr std::array<std::string_view, 17> MODULECATEGORIES = {
    "In/Out", "Note",   "Osc",   "LFO",    "Rnd",   "Env",   "Filter", "FX",  "Delay",
    "Shaper", "Level",  "Mixer", "Switch", "Logic", "Seq",   "MIDI",   "Test"};

// The module grid of the G2's patch display: one column is UNITS_COL units wide, one
// row (a module's height unit) UNITS_ROW high.
inline constexpr int UNITS_COL = 255;
inline constexpr int UNITS_ROW = 15;

}  // namespace g2
