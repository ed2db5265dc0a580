#pragma once

// The bytes of the G2's USB protocol, shared by every layer inside the library: USB
// identifiers and sizes, command bytes and sub-commands, chunk ids of its bit-packed
// data. Every value is fixed by the G2 or by the file and wire formats.

#include <cstdint>

#include <g2synth/g2_consts.h>

// POSIX defines R_OK as a macro in <unistd.h> and <fcntl.h>. Both are included here
// first, so that their include guards keep them from defining it again, and the macro
// gives way to the G2's answer code below. Only the library's own sources see this.
#include <fcntl.h>
#include <unistd.h>
#undef R_OK

namespace g2 {

// USB and transport.
inline constexpr uint16_t VENDOR_ID = 0x0FFC;
inline constexpr uint16_t PRODUCT_ID = 0x0002;
inline constexpr int MAX_BULK_DATA_SIZE = 4096;
inline constexpr int MAX_INTERRUPT_DATA_SIZE = 4096;
inline constexpr int LIBUSB_ERROR_TIMEOUT = -116;
inline constexpr int TIME_OUT = 0;
inline constexpr int szProtocol = 20;

// Command byte: a class in the high four bits plus a target in the low four bits.
inline constexpr uint8_t CMD_RESP = 0x00;
inline constexpr uint8_t CMD_REQ = 0x20;
inline constexpr uint8_t CMD_NO_RESP = 0x30;
inline constexpr uint8_t CMD_SLOT = 0x08;  // target of slot s is CMD_SLOT + s
inline constexpr uint8_t CMD_SYS = 0x0C;
inline constexpr uint8_t CMD_CUST = 0x0B;
inline constexpr uint8_t CMD_INIT = 0x80;  // message type of the init message and its answer

// Byte R, the first byte of every message after its length but the init message's.
inline constexpr uint8_t MESSAGE_R = 0x01;
// Command byte of the notices the G2 sends on its own (a slot retrieved, a MIDI
// controller received).
inline constexpr uint8_t CMD_NOTICE = 0x04;

// Version bytes: the byte after the command byte. A slot command carries the patch
// version, a system answer the performance version; these are fixed.
inline constexpr uint8_t VERSION_REPORT = 0x40;        // the G2's version reports
inline constexpr uint8_t VERSION_SYSTEM = 0x41;        // system requests, retrieve and store
inline constexpr uint8_t VERSION_PERF_UPLOAD = 0x42;   // the performance upload
inline constexpr uint8_t VERSION_PATCH_UPLOAD = 0x53;  // the patch upload

// The slot number of the performance in retrieve, store and the version query (0-3
// are the slots A-D).
inline constexpr uint8_t PERFORMANCE_SLOT = 4;
// The variations of each patch in an upload (the eight, the init variation and one
// more).
inline constexpr uint8_t UPLOAD_VARIATIONS = 10;
// The byte before C_PERF_NAME in the performance upload.
inline constexpr uint8_t PERF_UPLOAD_NAME_PREFIX = 0x1A;

// Argument of S_START_STOP_COM.
inline constexpr uint8_t START_COMM = 0;
inline constexpr uint8_t STOP_COMM = 1;

// Sub-commands and chunk ids: Q_ query, S_ setting or action, C_ chunk of data,
// R_ answer, N_ notice, M_ message sent during initialization whose purpose is not
// interpreted.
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
inline constexpr uint8_t R_ERROR = ANSWER_ERROR;
inline constexpr uint8_t R_OK = ANSWER_OK;
inline constexpr uint8_t M_UNKNOWN_1 = 0x81;

// Answers and notices whose byte is not a request's: the answers to M_UNKNOWN_2 and
// M_UNKNOWN_1, the version reports (of all: the performance and the four slot
// versions; of one slot, 4: the performance), and the notices under CMD_NOTICE.
// N_RETRIEVED and R_SLOT_VERSION_2 are one byte under different commands.
inline constexpr uint8_t R_UNKNOWN_2 = 0x1E;
inline constexpr uint8_t R_UNKNOWN_1 = 0x80;
inline constexpr uint8_t R_VERSIONS_ALL = 0x1F;
inline constexpr uint8_t R_SLOT_VERSION = 0x36;
inline constexpr uint8_t R_SLOT_VERSION_2 = 0x38;
inline constexpr uint8_t N_RETRIEVED = 0x38;  // under CMD_NOTICE: a slot was retrieved
inline constexpr uint8_t N_MIDI_CC = 0x80;    // under CMD_NOTICE: a MIDI controller was received

// Bytes of one block of a MIDI system-exclusive dump.
inline constexpr int MIDI_BLOCK_SIZE = 479;

}  // namespace g2
