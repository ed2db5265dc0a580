/*
 * Turns environment variables into a fake USB tree of two linked buses with the device records
 * hanging from them. Refresh reads the variables into a TVirtualConfig, decides which devices are
 * present, passes the faults to them and has Link rebuild both chains. Find leads from a record in
 * such a chain back to its device object, and G2 reaches a device by number even when no chain
 * holds it. FLock guards the chains and the list of G2s, and is taken before a device's own lock.
 */
#include "virtual_bus.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "g2_protocol.h"

namespace g2 {

namespace {

// Each foreign id is paired with the other, genuine half of the G2's ids, so a host that compares
// just one of the two picks the wrong device.
constexpr uint16_t kForeignVendorID = 0x1234;
constexpr uint16_t kForeignProductID = 0x0003;

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

void Warn(const char* name, const std::string& value, const char* expected) {
  std::fprintf(stderr, "virtual G2: %s=%s is not understood (%s)\n", name, value.c_str(), expected);
}

// Calls apply(word) for every comma-separated word of the variable; apply returns
// false for a word it does not know.
template <typename Apply>
void ForEachWord(const char* name, const char* expected, Apply apply) {
  // The whole value is kept for the warning, while the words are compared exactly. Empty words are
  // skipped, so "vendor,,product" sets both flags, but the space in "vendor, product" makes the
  // second word unknown.
  const std::string value = Variable(name);
  std::istringstream words(value);
  std::string word;
  while (std::getline(words, word, ','))
    if (!word.empty() && !apply(word)) Warn(name, value, expected);
}

}  // namespace

TVirtualConfig ReadVirtualConfig() {
  TVirtualConfig config;
  const std::string devices = Variable("G2_VIRTUAL_DEVICES");
  if (!devices.empty()) {
    int count = -1;
    // The end check rejects trailing text such as "3x", and the error check rejects a number too
    // large for int. "-1" parses and fails the range test; "0" is valid and gives a bus without
    // G2s.
    const auto [end, error] = std::from_chars(devices.data(), devices.data() + devices.size(), count);
    if (error == std::errc() && end == devices.data() + devices.size() && count >= 0 &&
        count <= TVirtualConfig::kMaxG2Devices)
      config.G2Devices = count;
    else
      Warn("G2_VIRTUAL_DEVICES", devices, "a number from 0 to 16; using 1");
  }
  ForEachWord("G2_VIRTUAL_FOREIGN", "vendor, product", [&](const std::string& word) {
    // The assignment yields true, which also tells ForEachWord that the word is known.
    if (word == "vendor") return config.ForeignVendor = true;
    if (word == "product") return config.ForeignProduct = true;
    return false;
  });
  ForEachWord("G2_VIRTUAL_FAIL", "open, open-denied, config, config-denied, claim", [&](const std::string& word) {
    if (word == "open") return config.Faults.Open = true;
    if (word == "open-denied") return config.Faults.OpenDenied = true;
    if (word == "config") return config.Faults.Configuration = true;
    if (word == "config-denied") return config.Faults.ConfigurationDenied = true;
    if (word == "claim") return config.Faults.Claim = true;
    return false;
  });
  return config;
}

TVirtualBus& TVirtualBus::Instance() {
  static TVirtualBus bus;
  return bus;
}

// The bus records are array members, so the next and prev pointers set here stay valid for the
// life of the object. Refresh comes last because it links devices into these records.
TVirtualBus::TVirtualBus()
    : FForeignVendor(kForeignVendorID, PRODUCT_ID), FForeignProduct(VENDOR_ID, kForeignProductID) {
  for (int i = 0; i < kBusCount; ++i) {
    std::snprintf(FBusses[i].dirname, sizeof FBusses[i].dirname, "%03d", i + 1);
    FBusses[i].location = static_cast<uint32_t>(i + 1);
    FBusses[i].next = i + 1 < kBusCount ? &FBusses[i + 1] : nullptr;
    FBusses[i].prev = i > 0 ? &FBusses[i - 1] : nullptr;
  }
  Refresh();
}

// Fills every place up to index, so asking for index 2 first creates three devices. The vector
// holds pointers, so its growth does not move a device whose record is already linked.
TVirtualDevice* TVirtualBus::G2Device(size_t index) {
  while (FG2Devices.size() <= index) FG2Devices.push_back(std::make_unique<TVirtualDevice>(VENDOR_ID, PRODUCT_ID));
  return FG2Devices[index].get();
}

// Rewrites the links, number and file name of the listed records and leaves unlisted ones
// untouched. Numbers follow the position: the first G2 is 003 behind two foreign devices and 001
// without them.
void TVirtualBus::Link(struct usb_bus& bus, const std::vector<TVirtualDevice*>& devices) {
  bus.devices = nullptr;
  struct usb_device* previous = nullptr;
  for (size_t i = 0; i < devices.size(); ++i) {
    struct usb_device* record = devices[i]->Record();
    record->bus = &bus;
    record->devnum = static_cast<uint8_t>(i + 1);
    std::snprintf(record->filename, sizeof record->filename, "%03zu", i + 1);
    record->prev = previous;
    record->next = nullptr;
    if (previous != nullptr)
      previous->next = record;
    else
      bus.devices = record;
    previous = record;
  }
}

void TVirtualBus::Refresh() {
  const TVirtualConfig config = ReadVirtualConfig();
  std::scoped_lock lock(FLock);
  std::vector<TVirtualDevice*> first;
  std::vector<TVirtualDevice*> second;
  if (config.ForeignVendor) first.push_back(&FForeignVendor);
  if (config.ForeignProduct) first.push_back(&FForeignProduct);
  // A vanished G2 keeps its place: the others do not move up.
  for (int i = 0; i < config.G2Devices; ++i) {
    // With three G2s of which index 1 has vanished, bus 002 holds just index 2, as its device 001.
    // If index 0 vanishes, index 1 still stays on bus 002.
    TVirtualDevice* device = G2Device(static_cast<size_t>(i));
    if (device->IsListed()) (i == 0 ? first : second).push_back(device);
  }
  // Devices that are not linked get the faults too, since a program may still hold their records.
  for (auto& device : FG2Devices) device->SetFaults(config.Faults);
  FForeignVendor.SetFaults(config.Faults);
  FForeignProduct.SetFaults(config.Faults);
  Link(FBusses[0], first);
  Link(FBusses[1], second);
}

struct usb_bus* TVirtualBus::Busses() {
  std::scoped_lock lock(FLock);
  return &FBusses[0];
}

// Compares addresses without reading the record, so an unknown pointer gives no match. Devices
// that are currently unlinked are found as well.
TVirtualDevice* TVirtualBus::Find(const struct usb_device* record) {
  if (record == nullptr) return nullptr;
  std::scoped_lock lock(FLock);
  if (record == FForeignVendor.Record()) return &FForeignVendor;
  if (record == FForeignProduct.Record()) return &FForeignProduct;
  for (auto& device : FG2Devices)
    if (record == device->Record()) return device.get();
  return nullptr;
}

TVirtualDevice* TVirtualBus::G2(size_t index) {
  // Checked before G2Device, which would otherwise create devices up to whatever index is asked
  // for. A device created here joins a chain at the next Refresh that counts it.
  if (index >= static_cast<size_t>(TVirtualConfig::kMaxG2Devices)) return nullptr;
  std::scoped_lock lock(FLock);
  return G2Device(index);
}

}  // namespace g2
