// `g2ctl banks [--json]`: the G2's bank list; `g2ctl retrieve` and `g2ctl store`: one
// stored entry into a slot (or as the performance), one slot (or the performance) into
// a bank place. Bank and place are counted from 1, as the G2 shows them.

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include <g2synth/ansi_string.h>
#include <g2synth/g2_banks.h>
#include "bank_files.h"
#include "client_option.h"
#include "commands.h"
#include "json_writer.h"
#include "usb_options.h"
#include "virtual_g2_path.h"

namespace {

// CLI11 writes into these fields while it parses the command line, so the struct must outlive the
// function that registers the options; the callers keep it in a shared_ptr that the callback
// holds.
struct TConnection {
  bool Virtual = false;
  bool Verbose = false;
  TClientTarget Client;
  TUSBOptions Usb;
};

// The client option goes last but for the verbose flag: AddClientOption looks up the USB options
// already on the command and excludes those it finds. Registered earlier, it would let --client
// stand beside them.
void AddConnectionOptions(CLI::App& aCommand, TConnection& aConnection) {
  AddVirtualFlag(aCommand, aConnection.Virtual);
  AddUSBOptions(aCommand, aConnection.Usb);
  AddClientOption(aCommand, aConnection.Client);
  AddVerboseFlag(aCommand, aConnection.Verbose);
}

// Starts aSession as aConnection asks; the exit status of the start (exit_codes.h), a
// failure said in one line on standard error.
TExitCode Connect(TG2Session& aSession, const TConnection& aConnection) {
  // The device number and USB options are set first, since StartSayingWhy does the connecting.
  aSession.SetDeviceNumber(aConnection.Usb.Device);
  if (!ApplyUSBOptions(aConnection.Usb)) return ecFailed;
  return StartSayingWhy(aSession, aConnection.Client);
}

std::string LibraryOf(const TConnection& aConnection) { return aConnection.Virtual ? VirtualG2LibraryPath() : ""; }

int RunBanks(const TConnection& aConnection, bool aJson) {
  TG2Session session(LibraryOf(aConnection), LogLinesToStandardError(aConnection.Verbose));
  if (const TExitCode start = Connect(session, aConnection); start != ecSuccess) return start;
  // Declared after the session it is built on, so that it is destroyed before it.
  const g2::TG2Librarian librarian(session);
  if (aJson) {
    TJsonWriter json(std::cout);
    json.BeginObject();
    json.Key("entries");
    json.BeginArray();
    for (const g2::TBankItem& item : librarian.Entries()) {
      json.BeginObject();
      json.Member("kind", KindWord(PlaceOf(item)));
      // Items count bank and place from 0: Bank 0, Patch 4 is written as bank 1, place 5.
      json.Member("bank", item.Bank + 1);
      json.Member("place", item.Patch + 1);
      // The category goes out as its number, not as a word.
      json.Member("category", static_cast<int>(item.Category));
      // The G2's names are ANSI text, while JSON has to be UTF-8.
      json.Member("name", g2::AnsiToUtf8(item.PatchName));
      json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    std::cout << std::endl;
    return 0;
  }
  // The widths match those of the rows; 11 is the length of "performance". The name comes last and
  // without a width, because printf pads by bytes and a UTF-8 letter can take several.
  std::printf("%-11s %4s %5s %8s  %s\n", "kind", "bank", "place", "category", "name");
  for (const g2::TBankItem& item : librarian.Entries())
    std::printf("%-11s %4d %5d %8d  %s\n", KindWord(PlaceOf(item)), item.Bank + 1, item.Patch + 1, item.Category,
                g2::AnsiToUtf8(item.PatchName).c_str());
  return 0;
}

// An empty Slot means that --slot was not given, which stands for slot A. Place keeps the typed
// text, because how it is parsed depends on Performance.
struct TEntryOptions {
  TConnection Connection;
  std::string Slot;
  bool Performance = false;
  std::string Place;
};

// The slot (0-3, or the performance's 4) and the place that aOptions name; false (said
// on standard error) when they do not fit together.
bool SlotAndPlace(const TEntryOptions& aOptions, uint8_t& aSlot, g2::TBankPlace& aPlace) {
  // On the command line CLI11 already refuses this pair; the test keeps the rule for options
  // filled in another way.
  if (aOptions.Performance && !aOptions.Slot.empty()) {
    std::cerr << "--slot and --performance exclude each other" << std::endl;
    return false;
  }
  // The letter becomes an index: "c" gives 'C' - 'A' = 2, and no letter gives 0. This counts on
  // the check of --slot, which lets through just A to D in either case.
  aSlot = aOptions.Performance ? g2::kPerformanceSlot
                               : static_cast<uint8_t>(aOptions.Slot.empty() ? 0 : std::toupper(aOptions.Slot[0]) - 'A');
  // Parsed anew with the mode that applies, since the command line check always uses the patch
  // mode.
  return ParseBankPlace(aOptions.Place, aOptions.Performance ? g2::kPerformanceMode : g2::kPatchMode, aPlace);
}

// The performance is tested first, because its number is no slot letter; 2 gives "slot C".
std::string SlotWord(uint8_t aSlot) {
  return aSlot == g2::kPerformanceSlot ? "the performance" : std::string("slot ") + static_cast<char>('A' + aSlot);
}

// The work of retrieve and store on the slot and place that aOptions name, once the
// G2 is connected; the exit status.
using TEntryWork = int (*)(g2::TG2Librarian& aLibrarian, uint8_t aSlot, const g2::TBankPlace& aPlace);

// The frame that retrieve and store share: it settles the slot and place, connects, and hands a
// librarian on the started session to aWork, whose result becomes the exit status.
int RunOnEntry(const TEntryOptions& aOptions, TEntryWork aWork) {
  uint8_t slot = 0;
  g2::TBankPlace place;
  // Done before the session exists, so that a wrong place or option pair ends the command without
  // connecting to a G2.
  if (!SlotAndPlace(aOptions, slot, place)) return 1;
  TG2Session session(LibraryOf(aOptions.Connection), LogLinesToStandardError(aOptions.Connection.Verbose));
  if (const TExitCode start = Connect(session, aOptions.Connection); start != ecSuccess) return start;
  g2::TG2Librarian librarian(session);
  return aWork(librarian, slot, place);
}

int Retrieve(g2::TG2Librarian& aLibrarian, uint8_t aSlot, const g2::TBankPlace& aPlace) {
  // Looked up before anything is loaded: an empty place gets its own message and leaves the slot
  // alone, and the item supplies the name for the report.
  const g2::TBankItem* item = aLibrarian.Find(aPlace);
  if (item == nullptr) {
    std::cerr << PlaceName(aPlace) << " holds nothing" << std::endl;
    return 1;
  }
  // Copied now, so that the report does not need the item pointer after the librarian has worked.
  const std::string name = g2::AnsiToUtf8(item->PatchName);
  if (!aLibrarian.Retrieve(aPlace, aSlot)) {
    std::cerr << aLibrarian.Why() << std::endl;
    return 1;
  }
  std::cout << "Retrieved " << PlaceName(aPlace) << " \"" << name << "\" into " << SlotWord(aSlot) << "." << std::endl;
  return 0;
}

int Store(g2::TG2Librarian& aLibrarian, uint8_t aSlot, const g2::TBankPlace& aPlace) {
  if (!aLibrarian.Store(aSlot, aPlace)) {
    std::cerr << aLibrarian.Why() << std::endl;
    return 1;
  }
  // The name is looked up after the store, because before it the place could hold another entry or
  // none.
  std::cout << "Stored " << SlotWord(aSlot) << " \"" << g2::AnsiToUtf8(aLibrarian.Find(aPlace)->PatchName)
            << "\" into " << PlaceName(aPlace) << "." << std::endl;
  return 0;
}

// Registers retrieve or store; the two differ just in their texts and in aWork, so an option added
// here reaches both.
void AddEntryCommand(CLI::App& app, const char* aName, const char* aSummary, const char* aDetail,
                     TEntryWork aWork) {
  // Parsing and the callback run after this function has returned; the callback's copy of the
  // pointer keeps the options alive until then.
  auto options = std::make_shared<TEntryOptions>();
  CLI::App* command = app.add_subcommand(aName, aSummary);
  command->footer(aDetail);
  command->add_option("BANK:PLACE", options->Place, "The bank (1-32) and place (1-128), as the G2 shows them")
      ->required()
      ->type_name("")
      ->check([](const std::string& aText) {
        // A CLI11 check returns an empty string to accept and a message to refuse. Only the form
        // and range matter here: the parsed place is dropped, and SlotAndPlace parses the text
        // again once --performance is known.
        g2::TBankPlace place;
        return ParseBankPlace(aText, g2::kPatchMode, place) ? std::string() : "expected BANK:PLACE, 1-32:1-128";
      });
  command->add_option("--slot", options->Slot, "The slot of a patch (default A)")
      ->type_name("SLOT")
      ->check(CLI::IsMember({"A", "B", "C", "D"}, CLI::ignore_case));
  // excludes() finds the other option by its name, so --slot has to be registered before this
  // flag.
  command->add_flag("--performance", options->Performance, "A performance instead of a slot's patch")
      ->excludes("--slot");
  AddConnectionOptions(*command, options->Connection);
  command->callback([options, aWork] {
    const int result = RunOnEntry(*options, aWork);
    if (result != 0) throw CLI::RuntimeError(result);
  });
}

}  // namespace

// The connection and the JSON flag are both shared with the callback, as parsing fills them after
// this function has returned.
void AddBanksCommand(CLI::App& app) {
  auto connection = std::make_shared<TConnection>();
  auto json = std::make_shared<bool>(false);
  CLI::App* command = app.add_subcommand("banks", "List the patches and performances stored in the G2's banks");
  command->footer(
      "Connects to the G2, reads its bank list and prints one line per stored entry: kind (patch or performance), "
      "bank (1-32), place (1-128), category and name. Exit status 0 when the list was read.");
  command->add_flag("--json", *json, "Print the list as JSON: {\"entries\": [{\"kind\", \"bank\", \"place\", "
                                     "\"category\", \"name\"}, ...]}");
  AddConnectionOptions(*command, *connection);
  command->callback([connection, json] {
    const int result = RunBanks(*connection, *json);
    if (result != 0) throw CLI::RuntimeError(result);
  });
}

void AddRetrieveCommand(CLI::App& app) {
  AddEntryCommand(app, "retrieve", "Load a stored patch into a slot, or a stored performance",
                  "Connects to the G2 and loads the patch stored at BANK:PLACE into the slot (--slot, A by default), "
                  "or with --performance the stored performance, as the G2's own load does: what the slot (or the "
                  "performance) held is replaced. Exit status 0 when the G2 loaded it, else 1.",
                  Retrieve);
}

void AddStoreCommand(CLI::App& app) {
  AddEntryCommand(app, "store", "Store a slot's patch, or the performance, into a bank place",
                  "Connects to the G2 and stores the patch of the slot (--slot, A by default), or with --performance "
                  "the performance, into BANK:PLACE under its name, replacing what the place held. Exit status 0 "
                  "when the G2 stored it, else 1.",
                  Store);
}
