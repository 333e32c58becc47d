// The list file: its bytes, its replacement, and a list that cannot be created.
#include "launchers_fixture.h"

namespace qx::test {
namespace {

// --- List bytes -----------------------------------------------------------------

struct ListCase {
    // The case name, also used as the test's name through the instantiation's name generator.
    const char* name;
    Launcher launcher;
    std::vector<std::string> paths;
    // When set, passed to Invoke as the photo count in place of the list's size: 0 or a negative
    // count gives no path lines, and 2 with three paths keeps only the first two.
    std::optional<int32_t> count;
    // The list file's exact contents: email and web write each path bare, ending in CRLF; print
    // writes a "1.0" line first and then each path in double quotes.
    std::string bytes;
};

const ListCase kLists[] = {
    {"EmailThreePhotosInRequestOrder",
     kEmail,
     kPhotos,
     {},
     "C:\\Photos\\a.jpg\r\nD:\\Holiday 2024\\b.tif\r\nE:\\c.bmp\r\n"},
    {"WebThreePhotosInRequestOrder",
     kWeb,
     {"E:\\c.bmp", "C:\\Photos\\a.jpg", "D:\\x.fpx"},
     {},
     "E:\\c.bmp\r\nC:\\Photos\\a.jpg\r\nD:\\x.fpx\r\n"},
    {"PrintTwoPhotosIn29Bytes",
     kPrint,
     {"C:\\a.jpg", "C:\\b.jpg"},
     {},
     "1.0\r\n\"C:\\a.jpg\"\r\n\"C:\\b.jpg\"\r\n"},
    {"EmailNoPhotos", kEmail, {}, {}, ""},
    {"EmailCountZero", kEmail, kPhotos, 0, ""},
    {"WebNegativeCount", kWeb, kPhotos, -1, ""},
    {"PrintNoPhotos", kPrint, {}, {}, "1.0\r\n"},
    {"PrintNegativeCount", kPrint, kPhotos, -5, "1.0\r\n"},
    {"EmailCountBelowTheArray", kEmail, kPhotos, 2,
     "C:\\Photos\\a.jpg\r\nD:\\Holiday 2024\\b.tif\r\n"},
};

class ListBytes : public Launchers, public ::testing::WithParamInterface<ListCase> {};

// The checking is left to ExpectHandedOver, which is given the launcher and the expected bytes
// after one invocation with the case's paths and optional count.
TEST_P(ListBytes, AreThePathsExactlyAndTheCompanionStillStarts) {
    const ListCase& c = GetParam();
    Install(c.launcher);
    ExpectHandedOver(Invoke(c.launcher.module, c.paths, c.count), c.launcher, c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, ListBytes, ::testing::ValuesIn(kLists),
                         [](const auto& info) { return std::string(info.param.name); });

// Worked size of the print list: "1.0\r\n" is 5 bytes, and each quoted line such as
// "\"C:\\a.jpg\"\r\n" is 1 + 8 + 1 + 2 = 12 bytes, so 5 + 12 + 12 = 29.
TEST_F(Launchers, QuotedListOfTwoPhotosIs29Bytes) {
    EXPECT_EQ(ExpectedList(kPrint, {"C:\\a.jpg", "C:\\b.jpg"}).size(), 29u);
}

// Each launcher first finds a 4000-byte file at its list path; its one-photo list is far shorter,
// so the byte comparison fails unless the old file is truncated rather than overwritten in place.
TEST_F(Launchers, AnEarlierLongerListIsReplacedWhole) {
    for (const Launcher& launcher : kAll) {
        Install(launcher);
        // CREATE_ALWAYS makes the stale file whether or not an earlier launcher left one.
        HANDLE old = CreateFileA(ListPath(launcher).c_str(), GENERIC_WRITE, 0, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        const std::string earlier(4000, 'o');
        DWORD written = 0;
        WriteFile(old, earlier.data(), static_cast<DWORD>(earlier.size()), &written, nullptr);
        CloseHandle(old);
        const std::vector<std::string> one = {"C:\\one.jpg"};
        EXPECT_EQ(Invoke(launcher.module, one).result, 0);
        EXPECT_EQ(FileBytes(ListPath(launcher)), ExpectedList(launcher, one)) << launcher.module;
    }
    // One companion record per invocation in the loop, three in all, must reach the log.
    EXPECT_EQ(log_.WaitFor(3).size(), 3u);
}

// --- A list file that cannot be created ------------------------------------------

enum class Blocker { Folder, ReadOnlyFile, HeldWithoutSharing };

// Closes a still-valid handle when the test ends, including after a failed ASSERT returns early;
// code that closes the handle by hand sets it to INVALID_HANDLE_VALUE so the destructor does not
// close it a second time.
struct OwnedHandle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE h) : handle(h) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

class ListNotCreated : public Launchers,
                       public ::testing::WithParamInterface<std::tuple<Launcher, Blocker>> {};

// The list path is taken first, by a folder, a read-only file holding "kept", or a file holding
// "kept" kept open with no sharing; the launcher must then fail silently and leave that obstacle
// untouched.
TEST_P(ListNotCreated, EndsWithMinusOneSilently) {
    const auto& [launcher, blocker] = GetParam();
    Install(launcher);
    const std::string path = ListPath(launcher);
    OwnedHandle held;
    if (blocker == Blocker::Folder) {
        ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
    } else {
        // CREATE_NEW requires the path to be free, and share mode 0 makes every other open of the
        // file fail while this handle stays open.
        held.handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held.handle, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(held.handle, "kept", 4, &written, nullptr);
    }
    // For the read-only case the handle is closed first, so only the attribute stands in the
    // launcher's way.
    if (blocker == Blocker::ReadOnlyFile) {
        CloseHandle(held.handle);
        held.handle = INVALID_HANDLE_VALUE;
        ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
        // Wine keeps the read-only attribute in the Unix write permission,
        // which does not stop root: there a read-only file can be written.
        OwnedHandle probe{CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
        // If a write open still succeeds, the attribute cannot block the launcher here, and the
        // test is skipped rather than failed.
        if (probe.handle != INVALID_HANDLE_VALUE) {
            GTEST_SKIP() << "this system lets a read-only file be written (Wine run as root)";
        }
    }
    ExpectSilentFailure(Invoke(launcher.module, kPhotos));
    if (blocker == Blocker::Folder) {
        EXPECT_NE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    } else {
        // The holding handle must be closed before FileBytes reads the file, since its share mode
        // 0 would make that read fail too.
        if (held.handle != INVALID_HANDLE_VALUE) CloseHandle(held.handle);
        held.handle = INVALID_HANDLE_VALUE;
        EXPECT_EQ(FileBytes(path), "kept");
    }
}

// Appends a suffix chosen by the Blocker's value, so kNames must stay in the enum's order: Folder
// 0, ReadOnlyFile 1, HeldWithoutSharing 2.
std::string BlockerTestName(const ::testing::TestParamInfo<std::tuple<Launcher, Blocker>>& info) {
    static const char* const kNames[] = {"_NameTakenByAFolder", "_ReadOnlyFile",
                                         "_HeldWithoutSharing"};
    return std::string(std::get<0>(info.param).module) +
           kNames[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(AllLaunchers, ListNotCreated,
                         ::testing::Combine(::testing::ValuesIn(kAll),
                                            ::testing::Values(Blocker::Folder,
                                                              Blocker::ReadOnlyFile,
                                                              Blocker::HeldWithoutSharing)),
                         BlockerTestName);

}  // namespace
}  // namespace qx::test
