// Limits: registry data without a NUL, paths and command lines longer than 260
// characters, and the longest command line a process start takes.
#include "launchers_fixture.h"

#include "start_application.h"

namespace qx::test {
namespace {

// --- What we mend: data without a NUL, long paths --------------------------------

struct NoNulCase {
    const char* name;
    Launcher launcher;
    bool startKey;
    const char* valueName;
    DWORD type;
    std::string (*bytes)();
    // The command line the companion must see, given the list path.
    std::string (*commandLine)(const std::string& listPath);
};

// 260 bytes of data and not one zero among them.
std::string FullCommand() {
    std::string value = CompanionPath() + " ";
    value.resize(260, 'x');
    return value;
}
std::string CutCommandLine(const std::string& list) {
    return FullCommand().substr(0, 259) + " -f " + list;
}
std::string CompanionPathValue() { return CompanionPath(); }
std::string PlainCommandLine(const std::string& list) { return CompanionPath() + " -f " + list; }
std::string PrintCommandLine(const std::string& list) {
    return BinFolder() + "\\companion.exe /viewer " + list;
}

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
    registry_.SetBytes(c.startKey ? c.launcher.startKey : c.launcher.checkKey, c.valueName, c.type,
                       c.bytes());
    CompanionRecord record = ExpectHandedOver(Invoke(c.launcher.module, kPhotos));
    EXPECT_EQ(record.command, c.commandLine(ListPath(c.launcher)));
    EXPECT_EQ(record.directory, ExpectedDirectory(c.launcher));
}

INSTANTIATE_TEST_SUITE_P(Cases, ValueWithoutNul, ::testing::ValuesIn(kNoNul),
                         [](const auto& info) { return std::string(info.param.name); });

class LongPaths : public Launchers, public ::testing::WithParamInterface<Launcher> {};

TEST_P(LongPaths, ListLinesLongerThan260BytesAreWrittenWhole) {
    const Launcher& launcher = GetParam();
    Install(launcher);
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
    std::string program = IsPrint(launcher) ? "companion.exe " : CompanionPath() + " ";
    program.resize(259, 'a');
    registry_.SetString(launcher.startKey, launcher.programValue, program);
    CompanionRecord record = ExpectHandedOver(Invoke(launcher.module, kPhotos));
    const std::string expected =
        IsPrint(launcher) ? BinFolder() + "\\" + program + " /viewer " + ListPath(launcher)
                          : program + " -f " + ListPath(launcher);
    EXPECT_GT(expected.size(), 360u);
    EXPECT_EQ(record.command, expected);
    EXPECT_EQ(record.list, ExpectedList(launcher, kPhotos));
}

INSTANTIATE_TEST_SUITE_P(AllLaunchers, LongPaths, ::testing::ValuesIn(kAll),
                         [](const auto& info) { return std::string(info.param.module); });

TEST(CommandLineLimit, IsWhatCreateProcessATakes) {
    EXPECT_TRUE(launcher::CommandLineFits(std::string(32766, 'c')));
    EXPECT_FALSE(launcher::CommandLineFits(std::string(32767, 'c')));
}

}  // namespace
}  // namespace qx::test
