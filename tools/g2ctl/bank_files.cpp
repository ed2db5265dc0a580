/*
 * Turns bank places, names and file bytes into the text a bank backup keeps on disk, and reads
 * that text back. TBankPlace counts banks and places from 0, while names, paths and the index
 * count from 1, so each conversion here adds or subtracts one. IndexText and ParseIndex are two
 * halves of one format and have to change together. ParseIndex throws at the first bad entry, so a
 * caller gets a whole index or none. The progress bar stands apart from this and keeps only its
 * own drawing state.
 */
#include "bank_files.h"

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include <g2synth/ansi_string.h>
#include <g2synth/file_io.h>
#include "g2_transfer.h"
#include "json_reader.h"
#include "json_writer.h"

namespace {

// A number of 1 to aMax written in full (no sign, no blanks); -1 when it is not.
int SmallNumber(const std::string& aText, int aMax) {
  // The limit of three digits comes before std::stoi, so the conversion can neither overflow nor
  // throw. Leading zeros pass ("007" gives 7), and "0" ends as -1 through the range check.
  if (aText.empty() || aText.size() > 3 || aText.find_first_not_of("0123456789") != std::string::npos) return -1;
  const int value = std::stoi(aText);
  return value >= 1 && value <= aMax ? value : -1;
}

std::string Padded(int aValue, int aDigits) {
  // The width is a minimum: 5 with two digits gives "05", and a longer number is not cut to the
  // width.
  char text[8];
  std::snprintf(text, sizeof text, "%0*d", aDigits, aValue);
  return text;
}

}  // namespace

const char* KindWord(const g2::TBankPlace& aPlace) { return aPlace.IsPerformance() ? "performance" : "patch"; }

std::string PlaceName(const g2::TBankPlace& aPlace) {
  return std::string(KindWord(aPlace)) + " " + std::to_string(aPlace.Bank + 1) + ":" + std::to_string(aPlace.Place + 1);
}

g2::TBankPlace PlaceOf(const g2::TBankItem& aItem) { return {aItem.Mode, aItem.Bank, aItem.Patch}; }

bool ParseBankPlace(const std::string& aText, uint8_t aMode, g2::TBankPlace& aPlace) {
  // "2:17" gives Bank 1 and Place 16. A second colon stays in the place part and fails its digit
  // check. aPlace is assigned only after both numbers pass, so a failed parse leaves it as it was.
  const size_t colon = aText.find(':');
  if (colon == std::string::npos) return false;
  const int bank = SmallNumber(aText.substr(0, colon), g2::kBankCount);
  const int place = SmallNumber(aText.substr(colon + 1), g2::kPlacesPerBank);
  if (bank < 0 || place < 0) return false;
  aPlace = {aMode, static_cast<uint8_t>(bank - 1), static_cast<uint8_t>(place - 1)};
  return true;
}

// Bank 0, place 4 of a patch gives "patches/01/005 <name>.pch2". The numbers keep entries with
// equal names apart. A resumed backup finds earlier files by building this same path, so another
// naming scheme would make it read them all again.
std::string EntryFile(const g2::TBankPlace& aPlace, const std::string& aName) {
  return std::string(aPlace.IsPerformance() ? "performances/" : "patches/") + Padded(aPlace.Bank + 1, 2) + "/" +
         Padded(aPlace.Place + 1, 3) + " " + SafeFileName(aName) + (aPlace.IsPerformance() ? ".prf2" : ".pch2");
}

std::string Checksum(const std::vector<uint8_t>& aBytes) {
  // The hash starts at the FNV offset basis, which is also the result for empty input. The XOR
  // comes before the multiplication, as FNV-1a requires, and the unsigned product is meant to wrap
  // at 64 bits.
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (const uint8_t b : aBytes) hash = (hash ^ b) * 0x100000001b3ULL;
  // Room for 16 digits and the terminating zero. The zero padding matters because ParseIndex
  // refuses a checksum of any other length.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string IndexPath(const std::string& aFolder) { return (std::filesystem::path(aFolder) / "index.json").string(); }

std::string IndexText(const std::vector<TIndexEntry>& aEntries) {
  std::ostringstream out;
  TJsonWriter json(out);
  json.BeginObject();
  json.Key("entries");
  json.BeginArray();
  for (const TIndexEntry& e : aEntries) {
    json.BeginObject();
    json.Member("kind", KindWord(e.Place));
    json.Member("bank", e.Place.Bank + 1);
    json.Member("place", e.Place.Place + 1);
    json.Member("category", static_cast<int>(e.Category));
    json.Member("name", g2::AnsiToUtf8(e.Name));
    json.Member("file", e.File);
    json.Member("checksum", e.Checksum);
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  out << "\n";
  return out.str();
}

std::vector<TIndexEntry> ReadIndex(const std::string& aFolder) {
  const std::vector<uint8_t> bytes = g2::ReadInputFile(IndexPath(aFolder));
  return ParseIndex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<TIndexEntry> ParseIndex(std::string_view aText) {
  const TJsonValue document = ParseJson(aText);
  const TJsonValue* entries = document.Member("entries");
  if (entries == nullptr || entries->Kind != TJsonValue::TKind::Array) throw std::runtime_error("no \"entries\" array");
  std::vector<TIndexEntry> result;
  for (size_t i = 0; i < entries->Items.size(); ++i) {
    const TJsonValue& item = entries->Items[i];
    const std::string where = "entry " + std::to_string(i + 1) + ": ";
    const auto text = [&](const char* aName) {
      const TJsonValue* v = item.Member(aName);
      if (v == nullptr || v->Kind != TJsonValue::TKind::String) throw std::runtime_error(where + "no \"" + aName + "\" text");
      return v->Text;
    };
    // The range is checked before the cast, and no caller passes a limit above 255, so the value
    // fits the byte.
    const auto number = [&](const char* aName, int aLow, int aHigh) {
      const TJsonValue* v = item.Member(aName);
      if (v == nullptr || v->Kind != TJsonValue::TKind::Number || v->Number < aLow || v->Number > aHigh)
        throw std::runtime_error(where + "no \"" + aName + "\" of " + std::to_string(aLow) + "-" + std::to_string(aHigh));
      return static_cast<uint8_t>(v->Number);
    };
    TIndexEntry entry;
    const std::string kind = text("kind");
    if (kind != "patch" && kind != "performance") throw std::runtime_error(where + "kind \"" + kind + "\" is neither");
    entry.Place.Mode = kind == "patch" ? g2::kPatchMode : g2::kPerformanceMode;
    entry.Place.Bank = static_cast<uint8_t>(number("bank", 1, g2::kBankCount) - 1);
    entry.Place.Place = static_cast<uint8_t>(number("place", 1, g2::kPlacesPerBank) - 1);
    entry.Category = number("category", 0, 255);
    entry.Name = g2::Utf8ToAnsi(text("name"));
    entry.File = text("file");
    entry.Checksum = text("checksum");
    // Upper-case digits are refused too, because checksums are later compared as text with the
    // lower-case output of Checksum.
    if (entry.Checksum.size() != 16 || entry.Checksum.find_first_not_of("0123456789abcdef") != std::string::npos)
      throw std::runtime_error(where + "checksum \"" + entry.Checksum + "\" is not 16 hexadecimal digits");
    // The files of a backup lie inside its folder.
    const std::filesystem::path file(entry.File);
    // Normalizing first exposes a path that climbs out midway: "patches/../../x" becomes "../x"
    // and is refused, while "patches/../x" becomes "x" and passes.
    if (file.empty() || file.is_absolute() || file.lexically_normal().string().rfind("..", 0) == 0)
      throw std::runtime_error(where + "file \"" + entry.File + "\" lies outside the backup");
    result.push_back(std::move(entry));
  }
  return result;
}

// A total of 0 disables the bar, which keeps Show from dividing by zero.
TProgressBar::TProgressBar(std::ostream& aOut, bool aEnabled, int aTotal)
    : FOut(aOut), FEnabled(aEnabled && aTotal > 0), FTotal(aTotal), FStart(std::chrono::steady_clock::now()) {}

void TProgressBar::Show(int aDone) {
  if (!FEnabled) return;
  constexpr int kWidth = 30;
  // 120 of 300 fills 12 of the 30 cells. aDone must stay within 0 and the total, or one of the two
  // string lengths below would go negative.
  const int filled = aDone * kWidth / FTotal;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
  std::string left = "--:--";
  if (aDone > 0) {
    // The average time per finished entry times the entries left, rounded to whole seconds: 40 of
    // 100 done in 20 seconds leaves 30, shown as "0:30".
    const int rest = static_cast<int>(seconds / aDone * (FTotal - aDone) + 0.5);
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d", rest / 60, rest % 60);
    left = text;
  }
  // The carriage return redraws over the same line. Without a newline the text needs the explicit
  // flush to appear at once.
  FOut << "\r[" << std::string(static_cast<size_t>(filled), '=') << std::string(static_cast<size_t>(kWidth - filled), ' ')
       << "] " << aDone << "/" << FTotal << ", " << left << " left " << std::flush;
  FDrawn = true;
}

// Callers end the bar before printing a message, so that the message starts on its own line.
// Clearing FDrawn makes repeated calls harmless until the next Show.
void TProgressBar::Finish() {
  if (FDrawn) FOut << std::endl;
  FDrawn = false;
}
