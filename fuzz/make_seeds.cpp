// Writes the seed corpus of every fuzz target: small inputs made by the library's own
// writers and builders from the test definitions. Usage: fuzz_seeds <fuzz folder>
// (the files go to <fuzz folder>/corpus/<target>/).

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>

#include "bank_files.h"
#include "container_files.h"
#include "fuzz_support.h"
#include "g2_file_connector.h"
#include "g2_file_module.h"
#include "g2_mess.h"
#include "g2_mess_patch.h"
#include "g2_mess_performance.h"
#include "g2_mess_slot.h"
#include "golden_files.h"
#include "sample_files.h"
#include "sharing_protocol.h"
#include "usb_capture.h"

namespace g2::fuzz {
namespace {

namespace fs = std::filesystem;

// Set by main before the first seeder runs; Write builds its paths below it.
fs::path gRoot;

// Makes the target's folder when it is missing and replaces a seed of the same name, so a second
// run renews the seeds and leaves other corpus files alone.
void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
  const fs::path dir = gRoot / "corpus" / target;
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The parts are copied into the list and the result is a new vector, so a caller may append to its
// own variable with all = Cat({all, record}).
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// One message as one record, the form SplitRecords cuts: a message of 9 bytes becomes 00 09 and
// the 9 bytes.
Bytes Record(const Bytes& message, bool raw = false) { return Cat({RecordHeader(message.size(), raw), message}); }

// PrepareForSend has to run before the bytes are taken, as the seeds hold commands in the form in
// which they are sent, which SplitCommands cuts by the length field in front.
Bytes Framed(TG2SendMessage& message) {
  message.PrepareForSend();
  return message.Bytes();
}

// A file that cannot be opened gives empty bytes, not an error.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Saves one patch and one performance in several containers, so that the fuzzer starts with an
// accepted input for each of these formats. FuzzContainer loads seeds of even length with the test
// definitions and the others without, so a change in a seed's size can change the way it is built.
void ContainerSeeds() {
  auto g2 = SampleG2();
  auto patch = MakeSamplePatch(*g2, 2);
  auto performance = MakeSamplePerformance(*g2, 1);
  Write("container", "patch.pch2", SaveContainer(*patch, TContainerKind::PatchFile));
  Write("container", "patch.syx", SaveContainer(*patch, TContainerKind::SysEx));
  Write("container", "patch.fxp", SaveContainer(*patch, TContainerKind::Program, "Seed"));
  Write("container", "performance.prf2", SaveContainer(*performance, TContainerKind::PerformanceFile));
  Write("container", "performance.syx", SaveContainer(*performance, TContainerKind::SysEx));
  Write("container", "performance.fxb", SaveContainer(*performance, TContainerKind::Bank));
  // A patch as a Macintosh sends it: the wrapper's header is read and checked first.
  Write("container", "macbinary.bin",
        container_test::MacBinaryWrapped(SaveContainer(*patch, TContainerKind::PatchFile), "Seed.pch2"));
  // Assembled from the layouts: fields the library's writer leaves zero are set.
  const Bytes assembled = golden::FileOf(PATCH_DATA, golden::PatchChunks(true));
  // The same assembled file is written bare here and wrapped as a program below, which gives the
  // target both places where a patch file can start.
  Write("container", "assembled.pch2", assembled);
  Write("container", "assembled.prf2", golden::FileOf(PERF_DATA, golden::PerformanceChunks()));
  Write("container", "assembled.fxp", golden::ProgramOf(assembled, "Seed"));
}

void DefinitionSeeds() {
  const Bytes modules = ReadFile(TestDefsDir() + "ModuleDef.xml");
  const Bytes params = ReadFile(TestDefsDir() + "ParamDef.xml");
  // The zero byte is where FuzzDefinitions splits its input, so neither part may lack its side of
  // it: what stands before becomes ModuleDef.xml, what follows ParamDef.xml.
  Write("definitions", "defs", Cat({modules, Bytes{0}, params}));
  // Without a zero byte the target takes the whole input as ModuleDef.xml and adds the test
  // ParamDef.xml itself.
  Write("definitions", "modules-only", modules);
}

void ResponseSeeds() {
  TG2Mess host;
  host.LoadModuleDefs(TestDefsDir());
  uint8_t versions[NSLOTS];
  // The slot versions of a newly made host go into the patch answers, and that of slot 0 into the
  // parameter change further down.
  for (uint8_t s = 0; s < NSLOTS; ++s) versions[s] = host.GetSlot(s).PatchVersion();
  const std::vector<Bytes> device = DeviceAnswers(versions);
  Write("responses", "patch-answer", Record(device[0]));
  Write("responses", "global-knobs", Record(device.back()));
  // The table holds builders, not messages: each lambda refers to host and makes its message when
  // the loop below calls it.
  const std::pair<const char*, std::function<std::unique_ptr<TG2ResponseMessage>()>> answers[] = {
      {"init", [&] { return host.CreateInitResponseMessage(); }},
      {"version", [&] { return host.CreateVersionCounterResponseMessage(1); }},
      {"ok", [&] { return host.CreateOkResponseMessage(); }},
      {"synth-settings", [&] { return host.CreateSynthSettingsResponseMessage(); }},
      {"perf-settings", [&] { return host.CreatePerfSettingsResponseMessage(); }},
      {"unknown", [&] { return host.CreateUnknown1ResponseMessage(); }},
  };
  // The sequence starts with slot 0's patch answer, so that the six answers after it reach a model
  // that has been sent a patch.
  Bytes all = Record(device[0]);
  for (const auto& [name, make] : answers) {
    const Bytes record = Record(make()->Bytes());
    Write("responses", name, record);
    all = Cat({all, record});
  }
  Write("responses", "sequence", all);
  // As read from the device: a packet with an embedded parameter change, and one that
  // announces an extended message followed by its bulk bytes.
  const Bytes change{0x01, 0x28, versions[0], 0x40, 0x01, 0x01, 0x00, 0x10, 0x00};
  // The message with its CRC behind it: 9 + 2 = 11 bytes.
  const Bytes crcOf = [&] {
    TG2ResponseMessage m;
    m.Write(change.data(), change.size());
    m.CalcCRC();
    return m.Bytes();
  }();
  // The first byte holds the size in its upper four bits, as in Receive: 11 gives B2. With it the
  // packet has 12 bytes, and four zeros fill it up to 16. The record gets the raw flag because it
  // holds a whole packet and not a bare message.
  Bytes packet = Cat({Bytes{static_cast<uint8_t>((change.size() + 2) << 4 | 2)}, crcOf});
  packet.resize(16, 0);
  Write("responses", "raw-embedded", Record(packet, true));
}

// A cable from an output of one FX module to an input of another that the builder takes.
std::unique_ptr<TG2SendMessage> Connect(TG2MessPatch& patch) {
  // Tries the ordered pairs of modules 1 to 5 and returns the message for the first pair that
  // works, using output 0 of one and input 0 of the other. Missing modules and those without the
  // needed connector are passed over.
  for (int from = 1; from <= 5; ++from)
    for (int to = 1; to <= 5; ++to) {
      TG2FileModule* a = patch.GetModule(ltFX, from);
      TG2FileModule* b = patch.GetModule(ltFX, to);
      if (from == to || !a || !b || a->OutConnectorCount() == 0 || b->InConnectorCount() == 0) continue;
      try {
        // A pair the builder refuses is no failure here: the empty handler lets the search go on
        // with the next one.
        return patch.CreateAddConnectionMessage(*a->GetOutputConnector(0), *b->GetInputConnector(0));
      } catch (const EG2Error&) {
      }
    }
  throw EG2Error("no two modules to connect");
}

void CommandSeeds() {
  // The builders name modules, parameters and a cable that must exist, so they work on a host that
  // already holds the sample patches; an empty one would have nothing to refer to.
  std::unique_ptr<TG2Mess> host = FilledHost();
  TG2MessSlot& slot = host->GetSlot(1);
  TG2MessPatch& patch = slot.GetPatch();
  // The lambdas put off the building until the loop below, where it happens inside the try block.
  // A builder that throws there costs its own seed only: the name and reason are printed and the
  // next one runs.
  const std::pair<const char*, std::function<std::unique_ptr<TG2SendMessage>()>> builders[] = {
      {"module-color", [&] { return patch.CreateSetModuleColorMessage(ltFX, 1, 3); }},
      {"module-label", [&] { return patch.CreateSetModuleLabelMessage(ltVA, 2, "Seed"); }},
      {"param-label", [&] { return patch.CreateSetModuleParamLabelsMessage(ltFX, 1, 0, 0, "Lbl"); }},
      {"mode", [&] { return patch.CreateSetModeMessage(ltVA, 1, 0, 1); }},
      {"morph", [&] { return patch.CreateSetMorphMessage(ltFX, 1, 0, 2, 10, 0); }},
      {"knob", [&] { return patch.CreateAssignKnobMessage(ltVA, 2, 0, 30); }},
      {"global-knob", [&] { return patch.CreateAssignGlobalKnobMessage(ltVA, 2, 0, 30); }},
      {"midi-cc", [&] { return patch.CreateAssignMidiCCMessage(ltFX, 3, 0, 70); }},
      {"notes", [&] { return patch.CreateSetPatchNotesMessage({"seed"}); }},
      {"connect", [&] { return Connect(patch); }},
      {"disconnect", [&] { return patch.CreateDeleteConnectionMessage(ltFX, *patch.GetCableList(ltFX).Items(0)); }},
      {"param", [&] { return slot.CreateSetParamMessage(ltFX, 1, 0, 99, 0); }},
      {"copy-variation", [&] { return slot.CreateCopyVariationMessage(0, 3); }},
      {"select-variation", [&] { return slot.CreateSelectVariationMessage(2); }},
      {"perf-settings", [&] { return host->GetPerformance().CreateSetPerfSettingsMessage(); }},
      {"perf-name", [&] { return host->GetPerformance().CreateSetPerfNameMessage("Seed"); }},
      {"synth-settings", [&] { return host->CreateSetSynthSettingsMessage(); }},
      {"upload", [&] { return slot.CreateSetPatchMessage("Seed", *host->GetSlot(0).Patch()); }},
  };
  for (const auto& [name, build] : builders) {
    try {
      Write("commands", name, Framed(*build()));
    } catch (const std::exception& e) {
      std::cerr << "commands/" << name << ": " << e.what() << "\n";
    }
  }
}

// Queries ask for data and name no modules, so this host needs no definitions. The framed commands
// are written without record headers, since each one starts with its own length; the sequence is
// simply all ten in table order.
void ClientAnswerSeeds() {
  TG2Mess host;
  const std::pair<const char*, std::function<std::unique_ptr<TG2SendMessage>()>> queries[] = {
      {"init", [&] { return host.CreateInitMessage(); }},
      {"start", [&] { return host.CreateStartStopCommunicationMessage(0); }},
      {"version", [&] { return host.CreateGetPatchVersionMessage(); }},
      {"synth-settings", [&] { return host.CreateGetSynthSettingsMessage(); }},
      {"unknown", [&] { return host.CreateUnknown1Message(); }},
      {"perf-settings", [&] { return host.GetPerformance().CreateGetPerfSettingsMessage(); }},
      {"global-knobs", [&] { return host.GetPerformance().CreateGetGlobalKnobsMessage(); }},
      {"patch", [&] { return host.GetSlot(2).CreateGetPatchMessage(); }},
      {"patch-version", [&] { return host.GetSlot(1).CreateGetPatchVersionMessage(); }},
      {"patch-name", [&] { return host.GetSlot(3).CreateGetPatchNameMessage(); }},
  };
  Bytes all;
  for (const auto& [name, build] : queries) {
    const Bytes framed = Framed(*build());
    Write("client_answers", name, framed);
    all = Cat({all, framed});
  }
  Write("client_answers", "sequence", all);
}

void SharingUnitSeeds() {
  // One protocol header serves all four units. MakeUnit encodes the fields as they stand at the
  // call, so each unit has to be made before the next change of Command, and the sender ID and
  // message type carry over to the units that follow.
  TProtocol protocol = InitProtocol();
  protocol.Sender.ID = 7;
  const Bytes connect = MakeUnit(protocol, nullptr, 0);
  TG2Mess host;
  const Bytes command = Framed(*host.GetSlot(0).CreateGetPatchMessage());
  protocol.Command = cmdSendMessage;
  protocol.MessageType = mdtSendMessage;
  const Bytes send = MakeUnit(protocol, command.data(), command.size());
  protocol.Command = cmdGetPerformance;
  // Only the first three bytes of the command go along, which makes a unit of another kind with a
  // short payload.
  const Bytes other = MakeUnit(protocol, command.data(), 3);
  protocol.Command = cmdDisconnect;
  const Bytes disconnect = MakeUnit(protocol, nullptr, 0);
  Write("sharing_units", "session", Cat({connect, send, other, disconnect}));
  Write("sharing_units", "send", send);
}

// A capture of a few transfers: the init message written to the G2 and its answer read
// from the interrupt and bulk endpoints, with a time-out and a control transfer.
void USBCaptureSeeds() {
  Bytes capture = EncodeUSBCaptureHeader();
  // Adds one event. A transfer is two events with the same id, 'S' when it is submitted and 'C'
  // when it completes; the time comes from the id, so both have the same time and later ids have
  // later ones (id 5 gives 500 microseconds).
  auto add = [&](uint64_t id, char kind, uint8_t transfer, uint8_t endpoint, int32_t status, Bytes data) {
    TUSBCaptureEvent e;
    e.Id = id;
    e.Kind = kind;
    e.Transfer = transfer;
    e.Endpoint = endpoint;
    e.Device = 1;
    e.Bus = 1;
    e.Seconds = 1700000000;
    e.Microseconds = static_cast<int32_t>(id * 100);
    e.Status = status;
    // Taken before the move in the next line, which leaves data without its bytes.
    e.Length = static_cast<uint32_t>(data.size());
    e.Data = std::move(data);
    if (transfer == utControl) {
      // Only the submission of a control transfer is marked as having setup bytes; its completion
      // is not.
      e.HasSetup = kind == 'S';
      e.Setup = {0x00, 0x09, 0x01, 0, 0, 0, 0, 0};
    }
    AppendUSBCaptureRecord(capture, e);
  };
  add(1, 'S', utControl, 0x00, kUSBStatusInProgress, {});
  add(1, 'C', utControl, 0x00, 0, {});
  // Endpoints with the top bit set (0x81, 0x82) are read, 0x03 is written. Written bytes therefore
  // stand in the submission, and bytes that were read stand in the completion.
  add(2, 'S', utBulk, 0x03, kUSBStatusInProgress, {0x00, 0x05, 0x80, 0x91, 0x88});
  add(2, 'C', utBulk, 0x03, 0, {});
  add(3, 'S', utInterrupt, 0x81, kUSBStatusInProgress, {});
  // 01 with the size 00 04 announces a message of four bytes, as Receive frames it, and transfer 4
  // then reads exactly four from the bulk endpoint.
  add(3, 'C', utInterrupt, 0x81, 0, {0x01, 0x00, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  add(4, 'S', utBulk, 0x82, kUSBStatusInProgress, {});
  add(4, 'C', utBulk, 0x82, 0, {0x80, 0x00, 0xA4, 0x01});
  add(5, 'S', utInterrupt, 0x81, kUSBStatusInProgress, {});
  // The transfer that times out: a negative status and no data.
  add(5, 'C', utInterrupt, 0x81, -110, {});
  Write("usb_capture", "session", capture);
}

// The index of a backup with a patch and a performance, names with a quote, a
// backslash and a letter beyond ASCII.
void BankIndexSeeds() {
  // Each file name is made from the same place and name as its entry, so a change to one has to be
  // made in both. The first name ends in its backslash, and the second holds E9 as a single byte,
  // not as UTF-8.
  const std::vector<TIndexEntry> entries = {
      {{kPatchMode, 0, 0}, 3, "Deep \"Bass\\", EntryFile({kPatchMode, 0, 0}, "Deep \"Bass\\"), "0123456789abcdef"},
      {{kPerformanceMode, 31, 127}, 0, "Caf\xE9", EntryFile({kPerformanceMode, 31, 127}, "Caf\xE9"), "fedcba9876543210"}};
  const std::string text = IndexText(entries);
  Write("bank_index", "two-entries", Bytes(text.begin(), text.end()));
}

}  // namespace
}  // namespace g2::fuzz

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_seeds <fuzz folder>\n";
    return 2;
  }
  // Must come before the seeders, which all write below it. Their order does not matter: each
  // makes its own models and fills its own target's folder.
  g2::fuzz::gRoot = argv[1];
  g2::fuzz::ContainerSeeds();
  g2::fuzz::DefinitionSeeds();
  g2::fuzz::ResponseSeeds();
  g2::fuzz::CommandSeeds();
  g2::fuzz::ClientAnswerSeeds();
  g2::fuzz::SharingUnitSeeds();
  g2::fuzz::USBCaptureSeeds();
  g2::fuzz::BankIndexSeeds();
  return 0;
}
