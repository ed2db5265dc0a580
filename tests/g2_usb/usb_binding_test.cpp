/*
 * Checks how the USB library is found, loaded and bound at run time, and which devices a search
 * then lists. Loading fills the entry points of the shared LibUSB() record, unloading clears them,
 * and GetUSBVersion and GetUSBDeviceList work through whatever is bound. That record, the message
 * hook, the debug level and the environment are process-wide, so what a test changes has to be put
 * back before the next one. A virtual G2 library, a minimal one with few exports, and the system's
 * own stand for the different libraries a user may have.
 */
#include "lib_usb_binding.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <fstream>

#include <set>
#include <string>
#include <vector>

#include "g2_protocol.h"
#include "usb_device_list.h"
#include "virtual_g2_env.h"

namespace g2 {
namespace {

using Names = std::set<std::string>;

// The export names whose references are bound.
Names BoundEntryPoints() {
  // Reads the state left by the last load or unload: an export the library lacks stays a null
  // reference and is left out, so after an unload the set is empty.
  Names bound;
  ForEachEntryPoint(LibUSB(), [&](const char* exportName, auto reference) {
    if (reference != nullptr) bound.insert(exportName);
  });
  return bound;
}

// Ignores the references, so it gives the full list even with no library loaded. Being a set, it
// would count a name listed twice once.
Names AllEntryPoints() {
  Names all;
  ForEachEntryPoint(LibUSB(), [&](const char* exportName, auto) { all.insert(exportName); });
  return all;
}

class USBBinding : public ::testing::Test {
protected:
  void SetUp() override {
    // The hook captures this fixture, so TearDown must remove it before the fixture is destroyed;
    // otherwise a later load failure would call into a dead object.
    SetUSBLibraryMessageHook([this](const std::string& text) { Messages.push_back(text); });
    SetVirtualG2("1");
  }
  void TearDown() override {
    UnloadUSBLibrary();
    SetUSBLibraryMessageHook(nullptr);
    unsetenv(USB_LIBRARY_VARIABLE);
  }

  std::vector<std::string> Messages;
};

struct LibraryCase {
  const char* Label;
  const char* FileName;
  bool Loads;
  // Empty means all only when Loads is true; for a library that fails to load it means none.
  Names Bound;  // empty: all 37
  bool HasVersion;
  size_t G2Devices;
};

class USBBindingLibraries : public USBBinding, public ::testing::WithParamInterface<LibraryCase> {};

TEST_P(USBBindingLibraries, BindsWhatTheLibraryExports) {
  const LibraryCase& c = GetParam();
  EXPECT_EQ(LoadUSBLibrary(c.FileName), c.Loads);
  EXPECT_EQ(LibUSB().LibUSBHandle != nullptr, c.Loads);
  // A successful load must stay silent. On a failure the path appears once, although the loader's
  // own text normally starts with it too.
  EXPECT_EQ(Messages, c.Loads ? std::vector<std::string>{}
                              : std::vector<std::string>{std::string("Cannot load the USB library ") + c.FileName +
                                                         ": cannot open shared object file: No such file or directory"});
  EXPECT_EQ(BoundEntryPoints(), c.Loads && c.Bound.empty() ? AllEntryPoints() : c.Bound);
  EXPECT_EQ(GetUSBVersion().has_value(), c.HasVersion);
  // Starts with one null entry to prove that the search replaces the list: the missing library
  // must leave 0 entries, the other two exactly 1, not 2.
  std::vector<struct usb_device*> devices{nullptr};
  GetUSBDeviceList(devices);
  EXPECT_EQ(devices.size(), c.G2Devices);

  // TearDown unloads once more, and the missing case unloads with nothing loaded, so unloading has
  // to be repeatable.
  UnloadUSBLibrary();
  EXPECT_EQ(BoundEntryPoints(), Names{});
  EXPECT_FALSE(GetUSBVersion().has_value());
}

// The minimal library loads with 8 of the 37 entry points: a missing export is no load error, it
// only leaves its feature out, here the version.
INSTANTIATE_TEST_SUITE_P(
    Libraries, USBBindingLibraries,
    ::testing::Values(LibraryCase{"Missing", "/nonexistent/libusb-0.1.so.4", false, {}, false, 0},
                      LibraryCase{"Virtual", VIRTUAL_G2_LIBRARY, true, {}, true, 1},
                      LibraryCase{"Minimal",
                                  MINIMAL_USB_LIBRARY,
                                  true,
                                  {"usb_init", "usb_set_debug", "usb_find_busses", "usb_find_devices", "usb_get_busses",
                                   "usb_open", "usb_close", "usb_strerror"},
                                  false,
                                  1}),
    [](const ::testing::TestParamInfo<LibraryCase>& info) { return std::string(info.param.Label); });

// The one entry point whose field, usb_get_device, is named differently from its export,
// usb_device; the lookup must use the export name.
TEST_F(USBBinding, BindsThirtySevenEntryPointsTheDeviceAccessorUnderItsExportName) {
  EXPECT_EQ(AllEntryPoints().size(), 37u);
  EXPECT_TRUE(AllEntryPoints().count("usb_device"));
  ASSERT_TRUE(LoadUSBLibrary(VIRTUAL_G2_LIBRARY));
  EXPECT_NE(LibUSB().usb_get_device, nullptr);
}

TEST_F(USBBinding, VersionOfTheVirtualG2) {
  ASSERT_TRUE(LoadUSBLibrary(VIRTUAL_G2_LIBRARY));
  const std::optional<TUSBVersion> version = GetUSBVersion();
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(FormatUSBVersion(version->dll), "1.0.0.0");
  EXPECT_EQ(FormatUSBVersion(version->driver), "1.0.0.1");
}

TEST_F(USBBinding, LoadsTheLibraryThatTheEnvironmentNames) {
  setenv(USB_LIBRARY_VARIABLE, VIRTUAL_G2_LIBRARY, 1);
  ASSERT_TRUE(LoadUSBLibrary());
  EXPECT_TRUE(GetUSBVersion().has_value());  // only the virtual G2 of the two has one

  setenv(USB_LIBRARY_VARIABLE, "/nonexistent/libvirtualg2.so", 1);
  EXPECT_FALSE(LoadUSBLibrary());
  EXPECT_EQ(LibUSB().usb_init, nullptr);  // the library loaded before is released
  EXPECT_EQ(Messages, std::vector<std::string>{"Cannot load the USB library /nonexistent/libvirtualg2.so that "
                                               "G2_USB_LIBRARY names: cannot open shared object file: No such file "
                                               "or directory"});
}

TEST_F(USBBinding, AFileThatIsNoLibraryIsNamedWithTheLoadersReason) {
  // 200 bytes are more than an ELF header takes, so the loader gets as far as checking the
  // contents and reports an invalid header instead of a file that is too short.
  const std::string file = ::testing::TempDir() + "/not-a-library.so";
  {
    // The inner scope closes the stream, so the text is on disk before the loader opens the file.
    std::ofstream text(file);
    text << std::string(200, 'x');
  }
  setenv(USB_LIBRARY_VARIABLE, file.c_str(), 1);
  EXPECT_FALSE(LoadUSBLibrary());
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], "Cannot load the USB library " + file + " that G2_USB_LIBRARY names: invalid ELF header");
  std::remove(file.c_str());
}

TEST(USBLibraryMissingText, NamesTheFileWhereItsNameCameFromAndWhy) {
  struct TCase {
    const char* File;
    bool FromVariable;
    const char* Reason;
    const char* Text;
  };
  // In the first two cases the reason's leading file name is dropped, so it isn't printed twice.
  // Only the first, a bare name that the variable didn't supply, gets the install hint. An empty
  // reason becomes "unknown error".
  for (const TCase& c : {
           TCase{"libusb-0.1.so.4", false, "libusb-0.1.so.4: cannot open shared object file: No such file or directory",
                 "Cannot load the USB library libusb-0.1.so.4: cannot open shared object file: No such file or "
                 "directory (install libusb 0.1, or name another library in G2_USB_LIBRARY)"},
           TCase{"libusb-0.1.so.4", true, "libusb-0.1.so.4: file too short",
                 "Cannot load the USB library libusb-0.1.so.4 that G2_USB_LIBRARY names: file too short"},
           TCase{"/x/a.so", false, "undefined symbol: f", "Cannot load the USB library /x/a.so: undefined symbol: f"},
           TCase{"/x/a.so", true, "", "Cannot load the USB library /x/a.so that G2_USB_LIBRARY names: unknown error"},
       })
    EXPECT_EQ(USBLibraryMissingText(c.File, c.FromVariable, c.Reason), c.Text) << c.Reason;
}

// The USB library prints a line for every debug level it is set to, so the search sets
// none unless one is asked for.
TEST_F(USBBinding, TheSearchSetsTheLibrarysDebugLevelOnlyWhenAsked) {
  struct TCase {
    int Set;  // SetUSBDebugLevel's argument
    const char* Variable;  // G2_USB_DEBUG, nullptr: unset
    int Level;  // the level the library was set to, -1: none
  };
  // An argument of -1 leaves the choice to the variable, while 0 or more overrides it: {0, "255"}
  // sets nothing. Values above 255 are cut to 255, as 999 and 300 show; "0", "-4" and "x" set no
  // level.
  for (const TCase& c : {TCase{-1, nullptr, -1}, TCase{-1, "0", -1}, TCase{-1, "255", 255}, TCase{-1, "3", 3},
                         TCase{-1, "999", 255}, TCase{-1, "x", -1}, TCase{-1, "-4", -1}, TCase{2, nullptr, 2},
                         TCase{0, "255", -1}, TCase{300, nullptr, 255}}) {
    ASSERT_TRUE(LoadUSBLibrary(MINIMAL_USB_LIBRARY));
    // Looked up again after each load, since a reloaded library may lie at another address. The -1
    // stored next keeps a level from an earlier case from passing as this one's.
    int* level = static_cast<int*>(dlsym(LibUSB().LibUSBHandle, "minimal_usb_debug_level"));
    ASSERT_NE(level, nullptr);
    *level = -1;
    if (c.Variable != nullptr)
      setenv(USB_DEBUG_VARIABLE, c.Variable, 1);
    else
      unsetenv(USB_DEBUG_VARIABLE);
    // This only records the wish; the library's level is checked after the search, which applies
    // it.
    SetUSBDebugLevel(c.Set);
    std::vector<struct usb_device*> devices;
    GetUSBDeviceList(devices);
    EXPECT_EQ(devices.size(), 1u);
    EXPECT_EQ(*level, c.Level) << c.Set << " " << (c.Variable != nullptr ? c.Variable : "unset");
  }
  // TearDown resets neither the level nor this variable, so both are put back here for the tests
  // that follow.
  SetUSBDebugLevel(-1);
  unsetenv(USB_DEBUG_VARIABLE);
}

TEST_F(USBBinding, LoadsTheSystemLibraryByDefault) {
  unsetenv(USB_LIBRARY_VARIABLE);
  ASSERT_TRUE(LoadUSBLibrary()) << "libusb-0.1-4 is installed by scripts/deps";
  EXPECT_NE(LibUSB().usb_init, nullptr);
  EXPECT_NE(LibUSB().usb_bulk_write, nullptr);
  // libusb 0.1 on Linux has no version call, so this reference stays null while the load still
  // succeeds.
  EXPECT_EQ(LibUSB().usb_get_version, nullptr);
}

struct DeviceListCase {
  const char* Devices;
  const char* Foreign;
  size_t Expected;
};

class USBDeviceList : public USBBinding, public ::testing::WithParamInterface<DeviceListCase> {};

TEST_P(USBDeviceList, ListsOnlyG2sOnEveryBusInBusOrder) {
  ASSERT_TRUE(LoadUSBLibrary(VIRTUAL_G2_LIBRARY));
  // Can follow the load because the virtual G2 takes these settings into account at the next
  // search.
  SetVirtualG2(GetParam().Devices, GetParam().Foreign);
  std::vector<struct usb_device*> devices;
  GetUSBDeviceList(devices);
  ASSERT_EQ(devices.size(), GetParam().Expected);
  for (size_t i = 0; i < devices.size(); ++i) {
    EXPECT_EQ(devices[i]->descriptor.idVendor, VENDOR_ID);
    EXPECT_EQ(devices[i]->descriptor.idProduct, PRODUCT_ID);
    if (i > 0) {
      // Equal locations are allowed, since G2s may share a bus: with three on two buses, at least
      // two do.
      EXPECT_LE(devices[i - 1]->bus->location, devices[i]->bus->location);
    }
  }
}

// Foreign devices must never add to the count, even with no G2 present. A count of "many" or "17"
// gives one device, just like the empty default.
INSTANTIATE_TEST_SUITE_P(Counts, USBDeviceList,
                         ::testing::Values(DeviceListCase{"0", "", 0}, DeviceListCase{"0", "vendor,product", 0},
                                           DeviceListCase{"1", "vendor,product", 1},
                                           DeviceListCase{"3", "product", 3},  // G2s on both buses
                                           DeviceListCase{"", "", 1},          // the default
                                           DeviceListCase{"many", "", 1}, DeviceListCase{"17", "", 1}));

TEST_F(USBBinding, DeviceRecordsSurviveANewSearch) {
  ASSERT_TRUE(LoadUSBLibrary(VIRTUAL_G2_LIBRARY));
  SetVirtualG2("2");
  std::vector<struct usb_device*> before;
  GetUSBDeviceList(before);
  ASSERT_EQ(before.size(), 2u);
  EXPECT_NE(before[0]->bus, before[1]->bus);
  SetVirtualG2("1");
  std::vector<struct usb_device*> after;
  GetUSBDeviceList(after);
  ASSERT_EQ(after.size(), 1u);
  // The same address, not merely an equal record: a device pointer kept from an earlier search
  // stays usable after a new one.
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(before[1]->descriptor.idVendor, VENDOR_ID);  // unlinked, still valid memory
}

}  // namespace
}  // namespace g2
