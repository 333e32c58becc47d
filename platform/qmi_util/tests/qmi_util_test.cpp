// qmi_util.dll on its own: registry values read through the persistent
// objects, and the printer-settings copies into global memory blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qmi_util.h"
#include "registry_fixture.h"

namespace {

constexpr char kSettingsKey[] = "Software\\Tarnwell\\Imvara\\Camera\\Unload\\Automation\\Settings";

std::string Read(CPersistentBinary& value) {
    // The size starts at a non-zero value so that a Get returning null without setting the size to
    // zero shows up. That case yields a marker string that matches no expected value.
    DWORD size = 12345;
    const BYTE* bytes = value.Get(size);
    if (bytes == nullptr) return size == 0 ? std::string() : std::string("<null with size>");
    return std::string(reinterpret_cast<const char*>(bytes), size);
}

// A byte source of the test's own, for the copies.
class TestSource : public CBinaryIntf {
  public:
    explicit TestSource(std::string bytes) : bytes_(std::move(bytes)) {}
    const BYTE* Bytes(DWORD& size) const override {
        size = static_cast<DWORD>(bytes_.size());
        // An empty source reports null with size 0, so the copy tests can feed "nothing stored"
        // this way.
        return bytes_.empty() ? nullptr : reinterpret_cast<const BYTE*>(bytes_.data());
    }

  private:
    std::string bytes_;
};

// Copies the block's whole size as GlobalSize reports it, read under a lock that is released
// before returning.
std::string BlockBytes(HGLOBAL block) {
    const SIZE_T size = GlobalSize(block);
    const void* address = GlobalLock(block);
    std::string bytes(static_cast<const char*>(address), size);
    GlobalUnlock(block);
    return bytes;
}

// driverExtra is what the header claims, and storedExtra is how many 0x5A bytes really follow it.
// With 64 and 10, the header promises 54 bytes more than are stored.
std::string DevModeBytes(const char* device, WORD driverExtra, size_t storedExtra) {
    DEVMODEA mode = {};
    // Copies at most CCHDEVICENAME - 1 characters into a zeroed structure, so the name always
    // keeps a terminating NUL.
    std::strncpy(reinterpret_cast<char*>(mode.dmDeviceName), device, CCHDEVICENAME - 1);
    mode.dmSize = sizeof mode;
    mode.dmDriverExtra = driverExtra;
    mode.dmFields = DM_ORIENTATION;
    mode.dmOrientation = DMORIENT_LANDSCAPE;
    return std::string(reinterpret_cast<const char*>(&mode), sizeof mode) +
           std::string(storedExtra, '\x5A');
}

// The offsets count from the structure's start. The header takes 8 bytes, so with the 34 bytes of
// strings below the three strings begin at 8, 17 and 27.
std::string DevNamesBytes(WORD driver, WORD device, WORD output, const std::string& strings) {
    DEVNAMES names = {driver, device, output, 0};
    return std::string(reinterpret_cast<const char*>(&names), sizeof names) + strings;
}

}  // namespace

TEST(PersistentBinary, ReadsAbsentPresentAndEmptyValues) {
    qx::test::RegistryFixture registry(HKEY_CURRENT_USER, kSettingsKey);
    // Removing the key itself lets the first block read from a key that does not exist.
    registry.RemoveKey("");
    CPersistentHome home(HKEY_CURRENT_USER, kSettingsKey);
    {
        CPersistentBinary noKey(home, "binPrinterSettings", nullptr, 0, false);
        EXPECT_EQ(Read(noKey), "") << "the key does not exist";
        // With no key at all, the default is what Get returns.
        CPersistentBinary withDefault(home, "binPrinterSettings", "dflt", 4, false);
        EXPECT_EQ(Read(withDefault), "dflt");
    }
    // The length is given, so the embedded NUL does not end the string: bytes 01 00 02 FF followed
    // by " tail" make 9.
    const std::string stored("\x01\x00\x02\xFF tail", 9);
    registry.SetBytes("", "binPrinterSettings", REG_BINARY, stored);
    registry.SetBytes("", "binPrinterNames", REG_BINARY, "");
    {
        CPersistentBinary noValue(home, "binOther", nullptr, 0, false);
        EXPECT_EQ(Read(noValue), "") << "the key exists, the value does not";
        CPersistentBinary present(home, "binPrinterSettings", "dflt", 4, false);
        EXPECT_EQ(Read(present), stored);
        CPersistentBinary empty(home, "binPrinterNames", "dflt", 4, false);
        // A stored value of zero bytes reads as empty rather than falling back to the default.
        EXPECT_EQ(Read(empty), "") << "an empty value is stored: its default does not apply";
    }
}

TEST(PersistentBinary, ReadsOnceOrOnEveryGetAsAsked) {
    qx::test::RegistryFixture registry(HKEY_CURRENT_USER, kSettingsKey);
    registry.SetBytes("", "binPrinterSettings", REG_BINARY, "first");
    CPersistentHome home(HKEY_CURRENT_USER, kSettingsKey);
    CPersistentBinary kept(home, "binPrinterSettings", nullptr, 0, false);
    // The last argument set to true reads the registry on every Get. The false above reads the
    // value once and keeps it.
    CPersistentBinary reread(home, "binPrinterSettings", nullptr, 0, true);
    EXPECT_EQ(Read(kept), "first");
    EXPECT_EQ(Read(reread), "first");
    registry.SetBytes("", "binPrinterSettings", REG_BINARY, "second, longer");
    EXPECT_EQ(Read(kept), "first");
    EXPECT_EQ(Read(reread), "second, longer");
    DWORD size = 0;
    const BYTE* bytes = kept.Bytes(size);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), size), "first")
        << "the byte source interface sees what Get sees";
}

TEST(Prnt, CopiesDevModeIntoAMovableBlock) {
    const std::string stored = DevModeBytes("QX_Colour", 6, 6);
    HGLOBAL handle = nullptr;
    ASSERT_TRUE(CPrnt::CopyDevModeToHandle(handle, TestSource(stored)));
    ASSERT_NE(handle, nullptr);
    // GMEM_LOCKCOUNT masks the lock count out of the flags, and it must be zero.
    EXPECT_EQ(GlobalFlags(handle) & GMEM_LOCKCOUNT, 0u) << "handed over unlocked";
    EXPECT_EQ(BlockBytes(handle), stored);
    void* address = GlobalLock(handle);
    EXPECT_NE(address, static_cast<void*>(handle)) << "a movable block's handle is not its address";
    GlobalUnlock(handle);

    // Copying again replaces the block.
    const std::string other = DevModeBytes("QX_Mono", 0, 0);
    // Passing a handle that already holds a block makes the copy put the new settings in its
    // place.
    ASSERT_TRUE(CPrnt::CopyDevModeToHandle(handle, TestSource(other)));
    EXPECT_EQ(BlockBytes(handle), other);
    EXPECT_EQ(GlobalFree(handle), nullptr);
}

TEST(Prnt, NeverLetsAReaderOfTheBlockPassItsEnd) {
    // The header claims 64 bytes of driver data, only 10 were stored: the
    // block is as long as the header says, the missing part zero.
    const std::string stored = DevModeBytes("QX_Colour", 64, 10);
    HGLOBAL handle = nullptr;
    ASSERT_TRUE(CPrnt::CopyDevModeToHandle(handle, TestSource(stored)));
    const std::string block = BlockBytes(handle);
    // GlobalSize may report more than was asked for, so only a lower bound is checked.
    ASSERT_GE(block.size(), sizeof(DEVMODEA) + 64);
    EXPECT_EQ(block.substr(0, stored.size()), stored);
    // Past the 10 stored bytes, the remaining 54 bytes of claimed driver data must read as zero.
    EXPECT_EQ(block.substr(stored.size(), sizeof(DEVMODEA) + 64 - stored.size()),
              std::string(sizeof(DEVMODEA) + 64 - stored.size(), '\0'));
    GlobalFree(handle);

    struct Refused {
        const char* what;
        std::string bytes;
    } const refusedModes[] = {
        {"nothing stored", ""},
        {"shorter than the header", DevModeBytes("QX_Colour", 0, 0).substr(0, 40)},
        {"a header that claims less than itself",
         [] {
             std::string bytes = DevModeBytes("QX_Colour", 0, 0);
             // The size field is little-endian, so these two bytes make dmSize 8, far less than
             // the structure itself.
             bytes[offsetof(DEVMODEA, dmSize)] = 8;
             bytes[offsetof(DEVMODEA, dmSize) + 1] = 0;
             return bytes;
         }()},
    };
    for (const Refused& refused : refusedModes) {
        // A real movable block stands in the handle, so the test can show that a refused copy
        // neither frees nor swaps it.
        HGLOBAL kept = GlobalAlloc(GMEM_MOVEABLE, 4);
        HGLOBAL handle = kept;
        EXPECT_FALSE(CPrnt::CopyDevModeToHandle(handle, TestSource(refused.bytes))) << refused.what;
        EXPECT_EQ(handle, kept) << refused.what << ": the handle stays as it was";
        GlobalFree(kept);
    }

    // The length is given because of the embedded NULs: 9, 10 and 15 bytes, three strings each
    // with its NUL.
    const std::string strings("winspool\0QX_Colour\0CUPS:QX_Colour\0", 34);
    struct Names {
        const char* what;
        std::string bytes;
        bool accepted;
    } const names[] = {
        {"three strings inside", DevNamesBytes(8, 17, 27, strings), true},
        {"nothing stored", "", false},
        {"the header cut short", DevNamesBytes(8, 17, 27, strings).substr(0, 6), false},
        {"an offset past the end", DevNamesBytes(8, 17, 400, strings), false},
        {"an offset into the header", DevNamesBytes(2, 17, 27, strings), false},
        {"the last string without its NUL", DevNamesBytes(8, 17, 27, strings.substr(0, 33)), false},
    };
    for (const Names& entry : names) {
        HGLOBAL handle = nullptr;
        EXPECT_EQ(CPrnt::CopyDevNamesToHandle(handle, TestSource(entry.bytes)), entry.accepted)
            << entry.what;
        if (entry.accepted) {
            EXPECT_EQ(BlockBytes(handle), entry.bytes) << entry.what;
        } else {
            EXPECT_EQ(handle, nullptr) << entry.what;
        }
        // Only accepted copies allocate, but any handle left over is freed either way.
        if (handle != nullptr) GlobalFree(handle);
    }
}

TEST(QmiUtilDll, CarriesItsVersionRecord) {
    // GetModuleHandleA finds only a module that is already loaded, which holds because the test
    // links to this library.
    HMODULE library = GetModuleHandleA("qmi_util.dll");
    ASSERT_NE(library, nullptr) << "the test imports it at load time";
    char path[MAX_PATH] = {};
    GetModuleFileNameA(library, path, MAX_PATH);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    ASSERT_GT(size, 0u);
    std::string info(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, info.data()));
    void* value = nullptr;
    UINT length = 0;
    // Reads the OriginalFilename string from the version record's string table, which is expected
    // to hold the same name as QX_MODULE_FILE.
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\StringFileInfo\\040904E4\\OriginalFilename", &value,
                               &length));
    EXPECT_STREQ(static_cast<const char*>(value), "qmi_util.dll");
}
