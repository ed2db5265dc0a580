#pragma once

// Numbers shared by every layer: command bytes and sub-commands of the G2's USB
// protocol, chunk ids of its bit-packed data, counts, USB identifiers and sizes, log
// commands, patch-settings indices and the shared enumerations. Every value is fixed
// by the G2 or by the file and wire formats.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

// POSIX defines R_OK as a macro in <unistd.h> and <fcntl.h>. Both are included here
// first, so that their include guards keep them from defining it again, and the macro
// gives way to the G2's answer code below.
#include <fcntl.h>
#include <unistd.h>
#undef R_OK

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

// USB and transport.
inline constexpr uint16_t VENDOR_ID = 0x0FFC;
inline constexpr uint16_t PRODUCT_ID = 0x0002;
inline constexpr int MAX_BULK_DATA_SIZE = 4096;
inline constexpr int MAX_INTERRUPT_DATA_SIZE = 4096;
inline constexpr int LIBUSB_ERROR_TIMEOUT = -116;
inline constexpr int TIME_OUT = 0;
inline constexpr uint16_t DEFAULT_PORT = 2501;
inline constexpr int szProtocol = 20;

// Log commands.
inline constexpr int LOGCMD_NUL = 0;  // plain line
inline constexpr int LOGCMD_HDR = 1;  // header
inline constexpr int LOGCMD_ERR = 2;  // error
inline constexpr int LOGCMD_TAB = 3;  // indented line

// Command byte: a class in the high four bits plus a target in the low four bits.
inline constexpr uint8_t CMD_RESP = 0x00;
inline constexpr uint8_t CMD_REQ = 0x20;
inline constexpr uint8_t CMD_NO_RESP = 0x30;
inline constexpr uint8_t CMD_SLOT = 0x08;  // target of slot s is CMD_SLOT + s
inline constexpr uint8_t CMD_SYS = 0x0C;
inline constexpr uint8_t CMD_CUST = 0x0B;
inline constexpr uint8_t CMD_INIT = 0x80;  // message type of the init message and its answer

// Argument of S_START_STOP_COM.
inline constexpr uint8_t START_COMM = 0;
inline constexpr uint8_t STOP_COMM = 1;

// Sub-commands and chunk ids: Q_ query, S_ setting or action, C_ chunk of data,
// R_ answer, M_ message sent during initialization whose purpose is not interpreted.
inline constexpr uint8_t Q_SYNTH_SETTINGS = 0x02;
inline constexpr uint8_t S_SYNTH_SETTINGS = 0x03;
inline constexpr uint8_t R_MIDI_CC = 0x04;
inline constexpr uint8_t S_SEL_SLOT = 0x09;
inline constexpr uint8_t S_LOAD = 0x0A;
inline constexpr uint8_t S_SAVE = 0x0B;
inline constexpr uint8_t S_CLEAR = 0x0C;
inline constexpr uint8_t Q_PERF_SETTINGS = 0x10;
inline constexpr uint8_t C_PERF_SETTINGS = 0x11;
inline constexpr uint8_t R_LIST_NAMES = 0x13;
inline constexpr uint8_t Q_LIST_NAMES = 0x14;
inline constexpr uint8_t S_ASS_GLOBAL_KNOB = 0x1C;
inline constexpr uint8_t S_DEASS_GLOB_KNOB = 0x1D;
inline constexpr uint8_t S_SEL_GLOBAL_PAGE = 0x1E;
inline constexpr uint8_t C_PATCH_DESCR = 0x21;
inline constexpr uint8_t S_ASSIGN_MIDICC = 0x22;
inline constexpr uint8_t S_DEASSIGN_MIDICC = 0x23;
inline constexpr uint8_t S_ASSIGN_KNOB = 0x25;
inline constexpr uint8_t S_DEASSIGN_KNOB = 0x26;
inline constexpr uint8_t R_PATCH_NAME = 0x27;
inline constexpr uint8_t Q_PATCH_NAME = 0x28;
inline constexpr uint8_t C_PERF_NAME = 0x29;
inline constexpr uint8_t S_SET_UPRATE = 0x2A;
inline constexpr uint8_t S_SET_MODE = 0x2B;
inline constexpr uint8_t S_SEL_PARAM_PAGE = 0x2D;
inline constexpr uint8_t Q_SELECTED_PARAM = 0x2E;
inline constexpr uint8_t S_SEL_PARAM = 0x2F;
inline constexpr uint8_t S_ADD_MODULE = 0x30;
inline constexpr uint8_t S_SET_MODULE_COLOR = 0x31;
inline constexpr uint8_t S_DEL_MODULE = 0x32;
inline constexpr uint8_t S_SET_MODULE_LABEL = 0x33;
inline constexpr uint8_t S_MOV_MODULE = 0x34;
inline constexpr uint8_t Q_VERSION_CNT = 0x35;
inline constexpr uint8_t S_SET_PATCH = 0x37;
inline constexpr uint8_t R_LED_DATA = 0x39;
inline constexpr uint8_t R_VOLUME_DATA = 0x3A;
inline constexpr uint8_t Q_PATCH = 0x3C;
inline constexpr uint8_t S_MIDI_DUMP = 0x3D;
inline constexpr uint8_t S_SET_PARAM_MODE = 0x3E;
inline constexpr uint8_t S_SET_PARAM = 0x40;
inline constexpr uint8_t S_SET_PARAM_LABEL = 0x42;
inline constexpr uint8_t S_SET_MORPH_RANGE = 0x43;
inline constexpr uint8_t S_COPY_VARIATION = 0x44;
inline constexpr uint8_t C_MODULE_LIST = 0x4A;
inline constexpr uint8_t C_PARAM_LIST = 0x4D;
inline constexpr uint8_t S_ADD_CABLE = 0x50;
inline constexpr uint8_t S_DEL_CABLE = 0x51;
inline constexpr uint8_t C_CABLE_LIST = 0x52;
inline constexpr uint8_t S_CABLE_COLOR = 0x54;
inline constexpr uint8_t S_CTRL_SNAPSHOT = 0x55;
inline constexpr uint8_t S_PLAY_NOTE = 0x56;
inline constexpr uint8_t M_UNKNOWN_2 = 0x59;
inline constexpr uint8_t C_MODULE_NAMES = 0x5A;
inline constexpr uint8_t C_PARAM_NAMES = 0x5B;
inline constexpr uint8_t Q_GLOBAL_KNOBS = 0x5E;
inline constexpr uint8_t C_KNOBS_GLOBAL = 0x5F;
inline constexpr uint8_t C_CONTROLLERS = 0x60;
inline constexpr uint8_t C_KNOBS = 0x62;
inline constexpr uint8_t C_MORPH_PARAM = 0x65;
inline constexpr uint8_t Q_CURRENT_NOTE = 0x68;
inline constexpr uint8_t C_CURRENT_NOTE_2 = 0x69;
inline constexpr uint8_t S_SEL_VARIATION = 0x6A;
inline constexpr uint8_t Q_PATCH_TEXT = 0x6E;
inline constexpr uint8_t C_PATCH_NOTES = 0x6F;
inline constexpr uint8_t M_UNKNOWN_6 = 0x70;
inline constexpr uint8_t Q_RESOURCES_USED = 0x71;
inline constexpr uint8_t R_RESOURCES_USED = 0x72;
inline constexpr uint8_t S_START_STOP_COM = 0x7D;
inline constexpr uint8_t R_ERROR = 0x7E;
inline constexpr uint8_t R_OK = 0x7F;
inline constexpr uint8_t M_UNKNOWN_1 = 0x81;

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

// Bytes of one block of a MIDI system-exclusive dump.
inline constexpr int MIDI_BLOCK_SIZE = 479;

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

// Values for graphical editors (colours as 0x00BBGGRR).
inline constexpr uint32_t XCL_CONTROL_HIGHLIGHT = 0xFFFF00;
inline constexpr uint32_t XCL_G2_RED = 0x5A5692;
inline constexpr uint32_t XCL_G2_BLUE = 0x531F00;
inline constexpr uint32_t CL_SELECTED_PATCH = 0xB6B6B6;
inline constexpr uint32_t CL_SELECTED_PARAM = 0xFFFFFF;
inline constexpr uint32_t CL_KNOB_MORPH = 0xF4948C;
inline constexpr uint32_t CL_KNOB_MORPH_SELECTED = 0x8582F4;
inline constexpr uint32_t CL_DISPLAY_BACKGRND = 0x555555;
inline constexpr uint32_t CL_BTN_FACE = 0xD0D0D0;
inline constexpr uint32_t CL_BTN_BORDER = 0x404040;
inline constexpr int UNITS_COL = 255;
inline constexpr int UNITS_ROW = 15;
inline constexpr int CABLE_CONTROL_MARGIN = 6;
inline constexpr int NCABLE_ELEMENTS = 16;
inline constexpr int CABLE_THICKNESS = 2;
inline constexpr int TENSION = 10;
inline constexpr int DAMP = 8000;
inline constexpr int GRAVITY = 400;
inline constexpr int MaxPixelCount = 32768;

// Set at program start for graphical editors.
inline uint32_t G_HighlightColor = XCL_CONTROL_HIGHLIGHT;
inline uint32_t G_SlotStripColor = XCL_G2_RED;
inline uint32_t G_SlotStripInverseColor = XCL_G2_BLUE;
inline uint32_t G_SlotStripDisabledColor = CL_BTN_FACE;
inline int G_CableThickness = CABLE_THICKNESS;

}  // namespace g2
