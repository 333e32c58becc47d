// The three launchers driven as the host drives them, against the real (Wine)
// registry, temporary folder and process start, with companion.exe standing in
// for the companion applications. All launcher tests live in this one program:
// they share HKLM\Software\Tarnwell, which ctest -j must never see raced.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "launcher_harness.h"
#include "registry_fixture.h"
#include "start_application.h"
#include "temp_folder.h"

namespace qx::test {
namespace {

// What each launcher reads and writes: its keys, values, list and command line.
struct Launcher {
    // Name handed to Invoke to pick the launcher, and the only text PrintTo and the name
    // generators use to label a parameter.
    const char* module;
    // File name placed in the temporary folder; every command line must end in it, as
    // AreAssembledExactly checks with ends_with.
    const char* listName;
    // True for kPrint alone, so IsPrint also uses it to choose the File/Directory layout. It also
    // selects the "1.0" header and the quoted lines in ExpectedList.
    bool quoted;
    // When true, Install writes "version" = "3" under checkKey. When false, it writes a
    // "ProgramDir" path whose content the launcher never compares.
    bool minimumVersion;  // else: presence of "ProgramDir"
    // Relative to HKLM\Software\Tarnwell, like startKey, since registry_ is rooted there.
    const char* checkKey;
    const char* startKey;
    const char* programValue;    // "Command", or "File" joined to "Directory"
    // programValue and directoryValue are the names MissingStartValue removes one at a time.
    const char* directoryValue;  // "CWD" or "Directory"
    // Exact text ExpectWarning compares with the warning box.
    const char* warning;
};
const Launcher kEmail{"email",
                      "fileliste.txt",
                      false,
                      true,
                      "Imvara\\Novik3\\KZ",
                      "Imvara\\Camera\\Email\\App Data",
                      "Command",
                      "CWD",
                      "The QX Email Software is not installed, please reinstall the QX Imvara "
                      "Software."};
// The one launcher whose check is the presence of ProgramDir rather than a version number.
const Launcher kWeb{"web",
                    "filelistw.txt",
                    false,
                    false,
                    "QX Orbitto",
                    "Imvara\\Camera\\Share\\App Data",
                    "Command",
                    "CWD",
                    "The QX Orbitto software is not installed, please reinstall the QX Imvara "
                    "Software."};
// Its check key and start key are the same key, so removing that key removes "version", "File" and
// "Directory" together.
const Launcher kPrint{"print",
                      "filelistp.txt",
                      true,
                      true,
                      "Imvara\\Novik3\\RV",
                      "Imvara\\Novik3\\RV",
                      "File",
                      "Directory",
                      "The QX Photo Printing Software is not installed, please reinstall the QX "
                      "Imvara Software."};
// Order email, web, print; ResultFlag's loop waits for one record per entry, three in all.
const Launcher kAll[] = {kEmail, kWeb, kPrint};

// GoogleTest finds this overload to print a Launcher parameter, so failures show the module name
// instead of raw struct bytes.
void PrintTo(const Launcher& launcher, std::ostream* out) { *out << launcher.module; }

// The second path holds a space, which email and web still write unquoted.
const std::vector<std::string> kPhotos = {"C:\\Photos\\a.jpg", "D:\\Holiday 2024\\b.tif",
                                          "E:\\c.bmp"};

// The list file's bytes: plain, or quoted after the "1.0" line.
std::string ExpectedList(const Launcher& launcher, const std::vector<std::string>& paths,
                         std::optional<int32_t> count = std::nullopt) {
    // A quoted list always starts with the header, even with no lines; PrintNoPhotos expects
    // exactly "1.0\r\n".
    std::string bytes = launcher.quoted ? "1.0\r\n" : "";
    // A given count replaces paths.size(). Zero or a negative count leaves the loop unentered, so
    // -5 for print yields just the header.
    const int32_t n = count.value_or(static_cast<int32_t>(paths.size()));
    for (int32_t i = 0; i < n; ++i) {
        // Each line ends in CRLF. "C:\a.jpg" quoted is 10 characters plus CRLF, 12 bytes, so two
        // lines plus the 5-byte header make the 29 the tests expect.
        bytes += launcher.quoted ? "\"" + paths[i] + "\"\r\n" : paths[i] + "\r\n";
    }
    return bytes;
}

bool IsPrint(const Launcher& launcher) { return launcher.quoted; }

// The folder the e-mail and web companions are started in ("CWD").
std::string WorkFolder() {
    // The last character of the original temporary path is dropped. The recorded working folder
    // has no trailing backslash (see the print command-line case).
    std::string folder = TempFolder::OriginalPath();
    return folder.substr(0, folder.size() - 1);
}

// Wraps the text in double quotes and escapes nothing inside it.
std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    quoted += text;
    return quoted += "\"";
}

// What companion.exe reports of the STARTUPINFOA a launcher fills.
const char* const kStartup = "flags=0x1 show=5 x=0 y=0 size=300x300";

class Launchers : public ::testing::Test {
  protected:
    // The fixture is built before each test, and removing "" clears everything under
    // Software\Tarnwell. No value survives from one test into the next.
    Launchers() { registry_.RemoveKey(""); }  // every test starts with nothing installed
    void TearDown() override {
        // Fails the test if any companion it started is still running.
        EXPECT_TRUE(WaitForStartedProcesses()) << "a started companion did not end";
    }

    // Installed, and the start values pointing at companion.exe.
    void Install(const Launcher& launcher) {
        // "3" is the smallest version accepted (kVersions rejects "2"), so Install is the minimal
        // passing installation.
        if (launcher.minimumVersion) {
            registry_.SetString(launcher.checkKey, "version", "3");
        } else {
            registry_.SetString(launcher.checkKey, "ProgramDir", "C:\\Program Files\\Orbitto");
        }
        if (IsPrint(launcher)) {
            // Print stores the bare file name and the folder separately. The launcher joins them
            // with one backslash, which gives BinFolder() + "\\companion.exe".
            registry_.SetString(launcher.startKey, "File", "companion.exe");
            registry_.SetString(launcher.startKey, "Directory", BinFolder());
        } else {
            // Email and web store the companion's full path as Command and the working folder as
            // CWD.
            registry_.SetString(launcher.startKey, "Command", CompanionPath());
            registry_.SetString(launcher.startKey, "CWD", WorkFolder());
        }
    }

    void UseTempFolder(const std::string& stem) {
        // The old TempFolder is destroyed before the new one is built, so the two never exist at
        // the same time.
        temp_.reset();
        temp_ = std::make_unique<TempFolder>(stem);
    }

    std::string ListPath(const Launcher& launcher) const {
        // The list name is appended directly, with no separator added here.
        return temp_->Path() + launcher.listName;
    }
    std::string ExpectedCommandLine(const Launcher& launcher) const {
        // Print: Directory, a backslash, File, " /viewer ", the list path. Email and web: Command,
        // " -f ", the list path. The list path is never quoted, even when the temporary folder
        // holds spaces.
        if (IsPrint(launcher)) return BinFolder() + "\\companion.exe /viewer " + ListPath(launcher);
        return CompanionPath() + " -f " + ListPath(launcher);
    }
    std::string ExpectedDirectory(const Launcher& launcher) const {
        return IsPrint(launcher) ? BinFolder() : WorkFolder();
    }

    // Started once, silently, result 0; returns what the companion recorded.
    CompanionRecord ExpectHandedOver(const Invocation& run) {
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(run.flag, kHostFlag);
        // GoogleTest evaluates a streamed message only when the check fails, so front() is reached
        // only when dialogs is non-empty.
        EXPECT_TRUE(run.dialogs.empty()) << run.dialogs.front().text;
        EXPECT_EQ(run.started, 1u);
        // Waits for one record written by companion.exe. More records than one also fail the next
        // check.
        std::vector<CompanionRecord> records = log_.WaitFor(1);
        EXPECT_EQ(records.size(), 1u) << "the companion did not record its start";
        // An empty record lets the caller's comparisons fail normally instead of indexing an empty
        // vector.
        if (records.empty()) return {};
        // listRead shows the list file existed and could be read when the companion started;
        // unreadable carries the reason.
        EXPECT_TRUE(records[0].listRead) << records[0].unreadable;
        EXPECT_EQ(records[0].startup, kStartup);
        return records[0];
    }

    void ExpectHandedOver(const Invocation& run, const Launcher& launcher,
                          const std::string& list) {
        // The file on disk is compared as well as the companion's copy, so the list must still be
        // present after the start.
        CompanionRecord record = ExpectHandedOver(run);
        EXPECT_EQ(record.command, ExpectedCommandLine(launcher));
        EXPECT_EQ(record.directory, ExpectedDirectory(launcher));
        EXPECT_EQ(record.list, list);
        EXPECT_EQ(FileBytes(ListPath(launcher)), list);
    }

    // -1, nothing shown, nothing started.
    void ExpectSilentFailure(const Invocation& run) {
        // -1 marks a launcher that found its installation but could not start anything or write
        // its list.
        EXPECT_EQ(run.result, -1);
        EXPECT_EQ(run.flag, kHostFlag);
        EXPECT_TRUE(run.dialogs.empty()) << run.dialogs.front().text;
        EXPECT_EQ(run.started, 0u);
    }

    // The installation warning, once; 0; no list, nothing started.
    void ExpectWarning(const Invocation& run, const Launcher& launcher) {
        // A missing installation still returns 0. No list file is written and no process is
        // started.
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(run.flag, kHostFlag);
        EXPECT_EQ(run.started, 0u);
        EXPECT_FALSE(Exists(ListPath(launcher)));
        // ASSERT, not EXPECT, so dialogs[0] below is never read when no box was shown.
        ASSERT_EQ(run.dialogs.size(), 1u);
        const DialogRecord& box = run.dialogs[0];
        EXPECT_EQ(box.caption, "Error");
        EXPECT_EQ(box.text, launcher.warning);
        EXPECT_EQ(box.icon, BoxIcon::Warning);
        // The box was answered once, and it must be closed after that single answer.
        EXPECT_EQ(box.openAfterAnswer, std::vector<bool>{false}) << "one OK closes it";
    }

    // All key names in Launcher and in the cases are relative to this root.
    RegistryFixture registry_{HKEY_LOCAL_MACHINE, "Software\\Tarnwell"};
    // Each test gets a default TempFolder; UseTempFolder swaps in a named one.
    std::unique_ptr<TempFolder> temp_ = std::make_unique<TempFolder>();
    // Collects the records that started companions write, one per start.
    CompanionLog log_;
};

// --- The hand-over: command line, working folder, start-up data, list ---------

class HandOver : public Launchers,
                 public ::testing::WithParamInterface<std::tuple<Launcher, const char*>> {};

TEST_P(HandOver, StartsTheCompanionWithTheListNamedUnquoted) {
    // The stem names the temporary folder; "qx test folder" puts spaces into the list path handed
    // on the command line.
    const auto& [launcher, stem] = GetParam();
    UseTempFolder(stem);
    Install(launcher);
    ExpectHandedOver(Invoke(launcher.module, kPhotos), launcher, ExpectedList(launcher, kPhotos));
}

// Names such as "print_TempFolderWithSpaces", built from the module and whether the stem holds a
// space.
INSTANTIATE_TEST_SUITE_P(AllLaunchers, HandOver,
                         ::testing::Combine(::testing::ValuesIn(kAll),
                                            ::testing::Values("qx-test", "qx test folder")),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).module) +
                                    (std::string(std::get<1>(info.param)).find(' ') !=
                                             std::string::npos
                                         ? "_TempFolderWithSpaces"
                                         : "_PlainTempFolder");
                         });

// One exact command-line expectation: registry changes made after Install, then the command and
// folder the companion must record.
struct CommandLineCase {
    const char* name;
    Launcher launcher;
    // Called after Install, so a value set here overrides the installed one.
    std::function<void(RegistryFixture&)> values;  // on top of Install
    // Takes the list path, because it lies in the per-test temporary folder.
    std::function<std::string(const std::string& listPath)> commandLine;
    std::function<std::string()> directory;
};

// In the print case the stored Directory already ends in a backslash and another is still added.
// The command shows "\\\\companion.exe", while the recorded working folder is BinFolder() without
// the backslash.
const CommandLineCase kCommandLines[] = {
    {"CommandIsUsedAsStoredWithItsQuotesAndArguments", kEmail,
     [](RegistryFixture& r) {
         // The stored command keeps its quotes and its own arguments; the launcher only appends "
         // -f " and the list path.
         r.SetString(kEmail.startKey, "Command", Quoted(CompanionPath()) + " --profile \"A B\"");
     },
     [](const std::string& list) {
         return Quoted(CompanionPath()) + " --profile \"A B\" -f " + list;
     },
     WorkFolder},
    {"WebCommandEndsInItsOwnList", kWeb,
     [](RegistryFixture& r) { r.SetString(kWeb.startKey, "CWD", BinFolder()); },
     [](const std::string& list) { return CompanionPath() + " -f " + list; }, BinFolder},
    {"PrintAddsABackslashEvenAfterOne", kPrint,
     [](RegistryFixture& r) { r.SetString(kPrint.startKey, "Directory", BinFolder() + "\\"); },
     [](const std::string& list) { return BinFolder() + "\\\\companion.exe /viewer " + list; },
     // The system keeps a current folder without its final backslash.
     BinFolder},
};

class CommandLines : public Launchers, public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLines, AreAssembledExactly) {
    const CommandLineCase& c = GetParam();
    Install(c.launcher);
    // Applies the case's values on top of the installed ones.
    c.values(registry_);
    CompanionRecord record = ExpectHandedOver(Invoke(c.launcher.module, kPhotos));
    EXPECT_EQ(record.command, c.commandLine(ListPath(c.launcher)));
    EXPECT_EQ(record.directory, c.directory());
    // Nothing may follow the list path on any command line.
    EXPECT_TRUE(record.command.ends_with(c.launcher.listName));
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLines, ::testing::ValuesIn(kCommandLines),
                         [](const auto& info) { return std::string(info.param.name); });

// --- List bytes -----------------------------------------------------------------

struct ListCase {
    // One list-file expectation: the paths and count passed to the launcher, and the exact bytes
    // the file and the companion must hold.
    const char* name;
    Launcher launcher;
    std::vector<std::string> paths;
    // Empty means the count is the number of paths.
    std::optional<int32_t> count;
    std::string bytes;
};

// Empty, zero-count and negative-count cases still start the companion with an empty list, or a
// header-only list for print. Counts below the array length write only the first entries.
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

TEST_P(ListBytes, AreThePathsExactlyAndTheCompanionStillStarts) {
    const ListCase& c = GetParam();
    Install(c.launcher);
    // Each case must still be handed over, whatever the list holds.
    ExpectHandedOver(Invoke(c.launcher.module, c.paths, c.count), c.launcher, c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, ListBytes, ::testing::ValuesIn(kLists),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Launchers, QuotedListOfTwoPhotosIs29Bytes) {
    // Pins the arithmetic behind PrintTwoPhotosIn29Bytes: 5 header bytes plus two 12-byte lines.
    EXPECT_EQ(ExpectedList(kPrint, {"C:\\a.jpg", "C:\\b.jpg"}).size(), 29u);
}

TEST_F(Launchers, AnEarlierLongerListIsReplacedWhole) {
    for (const Launcher& launcher : kAll) {
        Install(launcher);
        // CREATE_ALWAYS with no sharing leaves a 4000-byte file where the list goes, longer than
        // any new list.
        HANDLE old = CreateFileA(ListPath(launcher).c_str(), GENERIC_WRITE, 0, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        const std::string earlier(4000, 'o');
        DWORD written = 0;
        WriteFile(old, earlier.data(), static_cast<DWORD>(earlier.size()), &written, nullptr);
        CloseHandle(old);
        const std::vector<std::string> one = {"C:\\one.jpg"};
        EXPECT_EQ(Invoke(launcher.module, one).result, 0);
        // Only the new list's bytes may remain. A launcher that overwrote the file in place
        // without truncating would leave the tail of the earlier 'o' bytes.
        EXPECT_EQ(FileBytes(ListPath(launcher)), ExpectedList(launcher, one)) << launcher.module;
    }
    // Each launcher in kAll started one companion.
    EXPECT_EQ(log_.WaitFor(3).size(), 3u);
}

// --- Installation checks ----------------------------------------------------------

struct VersionCase {
    const char* name;
    // Holds the content of the "version" value; keyPresent says whether checkKey exists at all.
    std::optional<std::string> version;  // nothing: no "version" value
    bool keyPresent;
    bool installed;
};

// Accepted: "3", "03", "3.9", "  3", "10" and "+4". "3.9" passes like 3, and leading spaces and a
// plus sign are allowed. Rejected: "2", "abc", "", "-3", a missing value and a missing key.
const VersionCase kVersions[] = {
    {"Three", "3", true, true},
    {"LeadingZero", "03", true, true},
    {"ThreePointNine", "3.9", true, true},
    {"LeadingSpaces", "  3", true, true},
    {"Ten", "10", true, true},
    {"PlusSign", "+4", true, true},
    {"Two", "2", true, false},
    {"NotDigits", "abc", true, false},
    {"Empty", "", true, false},
    {"Negative", "-3", true, false},
    {"MissingValue", std::nullopt, true, false},
    {"MissingKey", std::nullopt, false, false},
};

class MinimumVersion : public Launchers,
                       public ::testing::WithParamInterface<std::tuple<Launcher, VersionCase>> {};

TEST_P(MinimumVersion, DecidesBetweenTheStartAndTheWarning) {
    const auto& [launcher, c] = GetParam();
    Install(launcher);
    // Install runs first, so each case changes a full installation. For print, removing the check
    // key also removes File and Directory, yet only the warning may appear.
    if (!c.keyPresent) {
        registry_.RemoveKey(launcher.checkKey);
    } else if (c.version) {
        registry_.SetString(launcher.checkKey, "version", *c.version);
    } else {
        registry_.RemoveValue(launcher.checkKey, "version");
    }
    Invocation run = Invoke(launcher.module, kPhotos);
    if (!c.installed) {
        ExpectWarning(run, launcher);
        return;
    }
    ExpectHandedOver(run, launcher, ExpectedList(launcher, kPhotos));
}

// Web has no version check, so it is left out here.
INSTANTIATE_TEST_SUITE_P(EmailAndPrint, MinimumVersion,
                         ::testing::Combine(::testing::Values(kEmail, kPrint),
                                            ::testing::ValuesIn(kVersions)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).module) + "_" +
                                    std::get<1>(info.param).name;
                         });

struct PresenceCase {
    // One change to web's check key after Install, and whether the launcher should still count as
    // installed.
    const char* name;
    std::function<void(RegistryFixture&)> change;
    bool installed;
};

// An empty ProgramDir still counts as installed. A key holding other values but no ProgramDir does
// not.
const PresenceCase kPresence[] = {
    {"ProgramDirSet", [](RegistryFixture&) {}, true},
    {"EmptyProgramDir", [](RegistryFixture& r) { r.SetString("QX Orbitto", "ProgramDir", ""); },
     true},
    {"KeyWithoutProgramDir",
     [](RegistryFixture& r) {
         r.RemoveValue("QX Orbitto", "ProgramDir");
         // A version value on web's key does not count in place of ProgramDir.
         r.SetString("QX Orbitto", "version", "9");
     },
     false},
    {"NoKey", [](RegistryFixture& r) { r.RemoveKey("QX Orbitto"); }, false},
};

class WebPresence : public Launchers, public ::testing::WithParamInterface<PresenceCase> {};

TEST_P(WebPresence, OnlyWhetherProgramDirCanBeReadCounts) {
    Install(kWeb);
    // The change is applied on top of a full installation.
    GetParam().change(registry_);
    Invocation run = Invoke("web", kPhotos);
    if (GetParam().installed) {
        ExpectHandedOver(run, kWeb, ExpectedList(kWeb, kPhotos));
    } else {
        ExpectWarning(run, kWeb);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WebPresence, ::testing::ValuesIn(kPresence),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Values larger than the 260-byte buffer count as missing ----------------------

enum class Outcome { HandedOver, Warning, SilentFailure };

// One value padded to an exact data size, and the outcome that size must produce.
struct SizeCase {
    const char* name;
    Launcher launcher;
    // Picks between the start key's program value and the check key's "version" or "ProgramDir".
    bool startValue;  // else the installation check's value
    std::string (*head)();
    // 260 bytes fit the launcher's buffer exactly; 261 or more make the value count as missing.
    size_t bytes;  // the value's data, its NUL included
    Outcome outcome;
};

std::string VersionHead() { return "3"; }
std::string ProgramDirHead() { return "C:\\Orbitto"; }
std::string CommandHead() { return CompanionPath(); }

// A check value that is too large leads to the warning. A start value that is too large leads to
// -1 after the list is written.
const SizeCase kSizes[] = {
    {"Version260Bytes", kEmail, false, VersionHead, 260, Outcome::HandedOver},
    {"Version261Bytes", kEmail, false, VersionHead, 261, Outcome::Warning},
    {"PrintVersion261Bytes", kPrint, false, VersionHead, 261, Outcome::Warning},
    {"ProgramDir260Bytes", kWeb, false, ProgramDirHead, 260, Outcome::HandedOver},
    {"ProgramDir261Bytes", kWeb, false, ProgramDirHead, 261, Outcome::Warning},
    {"Command260Bytes", kEmail, true, CommandHead, 260, Outcome::HandedOver},
    {"Command261Bytes", kEmail, true, CommandHead, 261, Outcome::SilentFailure},
    {"WebCommand4000Bytes", kWeb, true, CommandHead, 4000, Outcome::SilentFailure},
};

class ValueSize : public Launchers, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ValueSize, DataLargerThan260BytesIsMissing) {
    const SizeCase& c = GetParam();
    Install(c.launcher);
    // The head padded with spaces, which neither the number nor the program notices.
    std::string value = c.head();
    // bytes - 1 characters plus the stored NUL give exactly bytes of data. For example, "3"
    // becomes "3" and 258 spaces, 260 bytes.
    value.resize(c.bytes - 1, ' ');
    const char* key = c.startValue ? c.launcher.startKey : c.launcher.checkKey;
    // Which check value applies follows the launcher's kind: version or ProgramDir.
    const char* name = c.startValue ? c.launcher.programValue
                                    : (c.launcher.minimumVersion ? "version" : "ProgramDir");
    registry_.SetString(key, name, value);
    Invocation run = Invoke(c.launcher.module, kPhotos);
    switch (c.outcome) {
        case Outcome::HandedOver: {
            CompanionRecord record = ExpectHandedOver(run);
            if (c.startValue) {
                // The padded command is used as stored, trailing spaces included, before " -f ".
                EXPECT_EQ(record.command, value + " -f " + ListPath(c.launcher));
            }
            break;
        }
        case Outcome::Warning:
            ExpectWarning(run, c.launcher);
            break;
        case Outcome::SilentFailure:
            ExpectSilentFailure(run);
            // The list is written before the start values are read, so it is left behind even when
            // nothing starts.
            EXPECT_EQ(FileBytes(ListPath(c.launcher)), ExpectedList(c.launcher, kPhotos));
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ValueSize, ::testing::ValuesIn(kSizes),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Start values missing, companion missing -----------------------------------

class MissingStartValue
    : public Launchers,
      public ::testing::WithParamInterface<std::tuple<Launcher, bool /*program value*/>> {};

TEST_P(MissingStartValue, LeavesTheListAndStartsNothingSilently) {
    // The bool chooses the program value (Command/File) or the folder value (CWD/Directory).
    const auto& [launcher, program] = GetParam();
    Install(launcher);
    registry_.RemoveValue(launcher.startKey,
                          program ? launcher.programValue : launcher.directoryValue);
    ExpectSilentFailure(Invoke(launcher.module, kPhotos));
    EXPECT_EQ(FileBytes(ListPath(launcher)), ExpectedList(launcher, kPhotos));
}

INSTANTIATE_TEST_SUITE_P(AllLaunchers, MissingStartValue,
                         ::testing::Combine(::testing::ValuesIn(kAll), ::testing::Bool()),
                         [](const auto& info) {
                             // Names such as "email_CWD" or "print_File".
                             const Launcher& l = std::get<0>(info.param);
                             return std::string(l.module) + "_" +
                                    (std::get<1>(info.param) ? l.programValue : l.directoryValue);
                         });

TEST_F(Launchers, StartValuesKeyMissingLeavesTheListAndStartsNothing) {
    Install(kEmail);
    // Email's start key is separate from its check key. The installation check still passes, and
    // only the start fails.
    registry_.RemoveKey(kEmail.startKey);
    ExpectSilentFailure(Invoke("email", kPhotos));
    EXPECT_EQ(FileBytes(ListPath(kEmail)), ExpectedList(kEmail, kPhotos));
}

class CompanionMissing : public Launchers, public ::testing::WithParamInterface<Launcher> {};

TEST_P(CompanionMissing, FailedStartIsSilentAndStillZero) {
    const Launcher& launcher = GetParam();
    Install(launcher);
    // Print's File is joined to Directory, so it is given a bare name. Email and web get a full
    // path into the bin folder.
    registry_.SetString(
        launcher.startKey, launcher.programValue,
        IsPrint(launcher) ? "no-such-companion.exe" : BinFolder() + "\\no-such-companion.exe");
    Invocation run = Invoke(launcher.module, kPhotos);
    // A failed process start still returns 0 with no box; only the list remains.
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.flag, kHostFlag);
    EXPECT_TRUE(run.dialogs.empty());
    EXPECT_EQ(run.started, 0u);
    EXPECT_EQ(FileBytes(ListPath(launcher)), ExpectedList(launcher, kPhotos));
}

INSTANTIATE_TEST_SUITE_P(AllLaunchers, CompanionMissing, ::testing::ValuesIn(kAll),
                         [](const auto& info) { return std::string(info.param.module); });

// --- A list file that cannot be created ------------------------------------------

enum class Blocker { Folder, ReadOnlyFile, HeldWithoutSharing };

// Closes its handle when the scope ends, including when an ASSERT returns early. Copying is
// deleted so no handle is closed twice.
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

// The folder and the held file both occupy the list path before the launcher runs. The held file
// also stays open with no sharing while it runs.
TEST_P(ListNotCreated, EndsWithMinusOneSilently) {
    const auto& [launcher, blocker] = GetParam();
    Install(launcher);
    const std::string path = ListPath(launcher);
    OwnedHandle held;
    if (blocker == Blocker::Folder) {
        ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
    } else {
        // CREATE_NEW with share mode 0 makes the file, and for HeldWithoutSharing keeps it locked
        // through Invoke.
        held.handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held.handle, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        // Four known bytes; they must still be there afterwards, so the launcher may not have
        // truncated or rewritten the file.
        WriteFile(held.handle, "kept", 4, &written, nullptr);
    }
    if (blocker == Blocker::ReadOnlyFile) {
        // Closed before the attribute is set, and marked invalid so OwnedHandle does not close it
        // again.
        CloseHandle(held.handle);
        held.handle = INVALID_HANDLE_VALUE;
        ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
        // Wine keeps the read-only attribute in the Unix write permission,
        // which does not stop root: there a read-only file can be written.
        OwnedHandle probe{CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
        if (probe.handle != INVALID_HANDLE_VALUE) {
            GTEST_SKIP() << "this system lets a read-only file be written (Wine run as root)";
        }
    }
    ExpectSilentFailure(Invoke(launcher.module, kPhotos));
    if (blocker == Blocker::Folder) {
        EXPECT_NE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    } else {
        // The handle must be closed first; with share mode 0 FileBytes could not open the file.
        if (held.handle != INVALID_HANDLE_VALUE) CloseHandle(held.handle);
        held.handle = INVALID_HANDLE_VALUE;
        EXPECT_EQ(FileBytes(path), "kept");
    }
}

std::string BlockerTestName(const ::testing::TestParamInfo<std::tuple<Launcher, Blocker>>& info) {
    // Indexed by the Blocker value, so the order must match the enum's declaration.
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

// --- resultFlag ----------------------------------------------------------------

TEST_F(Launchers, ResultFlagKeepsTheHostsValueWhateverTheOutcome) {
    for (const Launcher& launcher : kAll) {
        EXPECT_EQ(Invoke(launcher.module, kPhotos).flag, kHostFlag) << "warning";
        Install(launcher);
        EXPECT_EQ(Invoke(launcher.module, kPhotos).flag, kHostFlag) << "started";
        // Removing the folder value turns the next run into -1 while the installation check still
        // passes.
        registry_.RemoveValue(launcher.startKey, launcher.directoryValue);
        EXPECT_EQ(Invoke(launcher.module, kPhotos).flag, kHostFlag) << "-1";
    }
    // Only the middle run of each launcher starts a companion, three in all.
    log_.WaitFor(3);
}

// --- What we mend: data without a NUL, long paths --------------------------------

struct NoNulCase {
    // One value written as raw bytes with no terminating NUL, and the command line the companion
    // must then see.
    const char* name;
    Launcher launcher;
    bool startKey;
    const char* valueName;
    // REG_SZ or REG_BINARY; only the bytes given are stored.
    DWORD type;
    std::string (*bytes)();
    // The command line the companion must see, given the list path.
    std::string (*commandLine)(const std::string& listPath);
};

// 260 bytes of data and not one zero among them.
std::string FullCommand() {
    // The companion path, a space and 'x' padding up to exactly 260 bytes. This fills the buffer
    // with no NUL.
    std::string value = CompanionPath() + " ";
    value.resize(260, 'x');
    return value;
}
std::string CutCommandLine(const std::string& list) {
    // Only 259 of the 260 bytes survive, since the launcher's buffer must still end in a
    // terminator.
    return FullCommand().substr(0, 259) + " -f " + list;
}
std::string CompanionPathValue() { return CompanionPath(); }
std::string PlainCommandLine(const std::string& list) { return CompanionPath() + " -f " + list; }
std::string PrintCommandLine(const std::string& list) {
    return BinFolder() + "\\companion.exe /viewer " + list;
}

// Every short value without a NUL must read as if it had one. The full 260-byte case uses
// REG_BINARY.
const NoNulCase kNoNul[] = {
    // (A REG_SZ value of 260 bytes without a NUL is not used here: Wine's
    // RegQueryValueExA wants room to add one and reports the data as too large.)
    {"CommandFillingTheBufferIsCutInsideIt", kWeb, true, "Command", REG_BINARY, FullCommand,
     CutCommandLine},
    {"ShortCommandWithoutNul", kEmail, true, "Command", REG_SZ, CompanionPathValue,
     PlainCommandLine},
    {"ShortCwdWithoutNul", kEmail, true, "CWD", REG_SZ, WorkFolder, PlainCommandLine},
    {"FileWithoutNul", kPrint, true, "File", REG_SZ, [] { return std::string("companion.exe"); },
     PrintCommandLine},
    {"VersionWithoutNul", kPrint, false, "version", REG_SZ, [] { return std::string("3"); },
     PrintCommandLine},
};

class ValueWithoutNul : public Launchers, public ::testing::WithParamInterface<NoNulCase> {};

TEST_P(ValueWithoutNul, IsReadUpToItsEndAndNeverPastTheBuffer) {
    const NoNulCase& c = GetParam();
    Install(c.launcher);
    // Replaces the value Install wrote with the same text minus its terminator, or with
    // FullCommand's bytes.
    registry_.SetBytes(c.startKey ? c.launcher.startKey : c.launcher.checkKey, c.valueName, c.type,
                       c.bytes());
    CompanionRecord record = ExpectHandedOver(Invoke(c.launcher.module, kPhotos));
    EXPECT_EQ(record.command, c.commandLine(ListPath(c.launcher)));
    // The folder is unchanged by every case, so the normal expectation applies.
    EXPECT_EQ(record.directory, ExpectedDirectory(c.launcher));
}

INSTANTIATE_TEST_SUITE_P(Cases, ValueWithoutNul, ::testing::ValuesIn(kNoNul),
                         [](const auto& info) { return std::string(info.param.name); });

class LongPaths : public Launchers, public ::testing::WithParamInterface<Launcher> {};

TEST_P(LongPaths, ListLinesLongerThan260BytesAreWrittenWhole) {
    const Launcher& launcher = GetParam();
    Install(launcher);
    // Lines of about 300 and 600 characters must reach the list file and the companion in full.
    const std::vector<std::string> photos = {"C:\\short.jpg",
                                             "C:\\" + std::string(300, 'p') + ".jpg",
                                             "D:\\" + std::string(600, 'q') + "\\r.tif"};
    ExpectHandedOver(Invoke(launcher.module, photos), launcher, ExpectedList(launcher, photos));
}

TEST_P(LongPaths, CommandLinesLongerThan260BytesAreBuiltWhole) {
    const Launcher& launcher = GetParam();
    Install(launcher);
    // A program value of 259 characters, the longest that can be read, and a
    // temporary folder whose list path passes 100 characters.
    UseTempFolder("qx-test-" + std::string(70, 't'));
    // 259 characters, the longest value that still leaves room for the NUL in a 260-byte buffer.
    std::string program = IsPrint(launcher) ? "companion.exe " : CompanionPath() + " ";
    program.resize(259, 'a');
    registry_.SetString(launcher.startKey, launcher.programValue, program);
    CompanionRecord record = ExpectHandedOver(Invoke(launcher.module, kPhotos));
    const std::string expected =
        IsPrint(launcher) ? BinFolder() + "\\" + program + " /viewer " + ListPath(launcher)
                          : program + " -f " + ListPath(launcher);
    // Ensures the case really passes 360 characters, well beyond a 260-byte buffer.
    EXPECT_GT(expected.size(), 360u);
    EXPECT_EQ(record.command, expected);
    EXPECT_EQ(record.list, ExpectedList(launcher, kPhotos));
}

INSTANTIATE_TEST_SUITE_P(AllLaunchers, LongPaths, ::testing::ValuesIn(kAll),
                         [](const auto& info) { return std::string(info.param.module); });

TEST(CommandLineLimit, IsWhatCreateProcessATakes) {
    // CreateProcessA accepts at most 32767 characters including the terminating NUL, so 32766
    // characters are the most that fit.
    EXPECT_TRUE(launcher::CommandLineFits(std::string(32766, 'c')));
    EXPECT_FALSE(launcher::CommandLineFits(std::string(32767, 'c')));
}

}  // namespace
}  // namespace qx::test
