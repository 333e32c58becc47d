// The installation checks, the start values and the companion that may be
// missing, and the host's resultFlag, which a launcher never touches.
#include "launchers_fixture.h"

namespace qx::test {
namespace {

// --- Installation checks ----------------------------------------------------------

struct VersionCase {
    const char* name;
    std::optional<std::string> version;  // nothing: no "version" value
    // False removes the whole check key, and version is then ignored.
    bool keyPresent;
    bool installed;
};

// Expectations follow LeadingNumber: "3.9" stops at the dot and reads 3, "  3" skips the spaces,
// "+4" reads 4; "abc", "" and a missing value read 0 and "-3" reads -3, all below 3.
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

// Only the check value varies; Install points the start values at companion.exe, so a passed check
// must end in a full hand-over.
TEST_P(MinimumVersion, DecidesBetweenTheStartAndTheWarning) {
    const auto& [launcher, c] = GetParam();
    Install(launcher);
    if (!c.keyPresent) {
        // For print the check key is also the start key, so its start values go too; the warning
        // comes first, so they are never read.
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

// Web uses the presence check, so only email and print are run here, giving names such as
// "print_ThreePointNine".
INSTANTIATE_TEST_SUITE_P(EmailAndPrint, MinimumVersion,
                         ::testing::Combine(::testing::Values(kEmail, kPrint),
                                            ::testing::ValuesIn(kVersions)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).module) + "_" +
                                    std::get<1>(info.param).name;
                         });

struct PresenceCase {
    const char* name;
    std::function<void(RegistryFixture&)> change;
    bool installed;
};

// An empty ProgramDir still reads and counts as installed; only a value that cannot be read warns.
const PresenceCase kPresence[] = {
    {"ProgramDirSet", [](RegistryFixture&) {}, true},
    {"EmptyProgramDir", [](RegistryFixture& r) { r.SetString("QX Orbitto", "ProgramDir", ""); },
     true},
    {"KeyWithoutProgramDir",
     [](RegistryFixture& r) {
         r.RemoveValue("QX Orbitto", "ProgramDir");
         // A version that would satisfy the other two launchers keeps the key present but does not
         // stand in for ProgramDir.
         r.SetString("QX Orbitto", "version", "9");
     },
     false},
    {"NoKey", [](RegistryFixture& r) { r.RemoveKey("QX Orbitto"); }, false},
};

class WebPresence : public Launchers, public ::testing::WithParamInterface<PresenceCase> {};

TEST_P(WebPresence, OnlyWhetherProgramDirCanBeReadCounts) {
    Install(kWeb);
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

struct SizeCase {
    const char* name;
    Launcher launcher;
    bool startValue;  // else the installation check's value
    std::string (*head)();
    size_t bytes;  // the value's data, its NUL included
    Outcome outcome;
};

std::string VersionHead() { return "3"; }
std::string ProgramDirHead() { return "C:\\Orbitto"; }
std::string CommandHead() { return CompanionPath(); }

// 260 bytes with the NUL fill the 260-byte buffer exactly; at 261 the read fails, so a check value
// gives the warning and a start value gives -1.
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
    // With its NUL the value takes c.bytes; for example head "3" and 261 bytes gives "3" and 259
    // spaces, 260 characters.
    value.resize(c.bytes - 1, ' ');
    const char* key = c.startValue ? c.launcher.startKey : c.launcher.checkKey;
    // The start value is the program value ("Command" here); the check value's name depends on the
    // kind of check.
    const char* name = c.startValue ? c.launcher.programValue
                                    : (c.launcher.minimumVersion ? "version" : "ProgramDir");
    registry_.SetString(key, name, value);
    Invocation run = Invoke(c.launcher.module, kPhotos);
    switch (c.outcome) {
        case Outcome::HandedOver: {
            CompanionRecord record = ExpectHandedOver(run);
            if (c.startValue) {
                // The padded value is copied up to its NUL, trailing spaces included, so the
                // command line has them before " -f ".
                EXPECT_EQ(record.command, value + " -f " + ListPath(c.launcher));
            }
            break;
        }
        case Outcome::Warning:
            ExpectWarning(run, c.launcher);
            break;
        case Outcome::SilentFailure:
            ExpectSilentFailure(run);
            // The list is written before any start value is read, so it is already complete here.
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

// RunLauncher writes the list before reading the start values, so a missing one returns -1 with
// the list left in place.
TEST_P(MissingStartValue, LeavesTheListAndStartsNothingSilently) {
    const auto& [launcher, program] = GetParam();
    Install(launcher);
    registry_.RemoveValue(launcher.startKey,
                          program ? launcher.programValue : launcher.directoryValue);
    ExpectSilentFailure(Invoke(launcher.module, kPhotos));
    EXPECT_EQ(FileBytes(ListPath(launcher)), ExpectedList(launcher, kPhotos));
}

// true picks the program value, giving names such as "email_Command" and "print_Directory".
INSTANTIATE_TEST_SUITE_P(AllLaunchers, MissingStartValue,
                         ::testing::Combine(::testing::ValuesIn(kAll), ::testing::Bool()),
                         [](const auto& info) {
                             const Launcher& l = std::get<0>(info.param);
                             return std::string(l.module) + "_" +
                                    (std::get<1>(info.param) ? l.programValue : l.directoryValue);
                         });

// Done only for email: its start key differs from its check key, so the check still passes;
// removing print's start key would remove its check value and give the warning.
TEST_F(Launchers, StartValuesKeyMissingLeavesTheListAndStartsNothing) {
    Install(kEmail);
    registry_.RemoveKey(kEmail.startKey);
    ExpectSilentFailure(Invoke("email", kPhotos));
    EXPECT_EQ(FileBytes(ListPath(kEmail)), ExpectedList(kEmail, kPhotos));
}

class CompanionMissing : public Launchers, public ::testing::WithParamInterface<Launcher> {};

// StartApplication does not report a failed CreateProcessA, so the call still returns 0 with no
// message, and the list stays behind.
TEST_P(CompanionMissing, FailedStartIsSilentAndStillZero) {
    const Launcher& launcher = GetParam();
    Install(launcher);
    registry_.SetString(
        launcher.startKey, launcher.programValue,
        IsPrint(launcher) ? "no-such-companion.exe" : BinFolder() + "\\no-such-companion.exe");
    Invocation run = Invoke(launcher.module, kPhotos);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.flag, kHostFlag);
    EXPECT_TRUE(run.dialogs.empty());
    EXPECT_EQ(run.started, 0u);
    EXPECT_EQ(FileBytes(ListPath(launcher)), ExpectedList(launcher, kPhotos));
}

INSTANTIATE_TEST_SUITE_P(AllLaunchers, CompanionMissing, ::testing::ValuesIn(kAll),
                         [](const auto& info) { return std::string(info.param.module); });

// --- resultFlag ----------------------------------------------------------------

TEST_F(Launchers, ResultFlagKeepsTheHostsValueWhateverTheOutcome) {
    // Per launcher: nothing installed (warning), installed (started), CWD or Directory removed
    // (-1); the other launchers' keys left from earlier turns are not the keys this one checks.
    for (const Launcher& launcher : kAll) {
        EXPECT_EQ(Invoke(launcher.module, kPhotos).flag, kHostFlag) << "warning";
        Install(launcher);
        EXPECT_EQ(Invoke(launcher.module, kPhotos).flag, kHostFlag) << "started";
        registry_.RemoveValue(launcher.startKey, launcher.directoryValue);
        EXPECT_EQ(Invoke(launcher.module, kPhotos).flag, kHostFlag) << "-1";
    }
    // The result is not checked: this only waits, up to 5000 ms, for the three companions started
    // by the middle calls to record.
    log_.WaitFor(3);
}

}  // namespace
}  // namespace qx::test
