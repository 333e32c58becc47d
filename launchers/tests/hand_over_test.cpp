// The hand-over: the companion started with its command line, working folder,
// start-up data and list.
#include "launchers_fixture.h"

namespace qx::test {
namespace {

// --- The hand-over: command line, working folder, start-up data, list ---------

class HandOver : public Launchers,
                 public ::testing::WithParamInterface<std::tuple<Launcher, const char*>> {};

// The expected command line carries the list path without quotes even in the folder whose name
// holds a space, and ExpectHandedOver still requires the companion to have read the list and to
// report its exact bytes.
TEST_P(HandOver, StartsTheCompanionWithTheListNamedUnquoted) {
    const auto& [launcher, stem] = GetParam();
    // Comes before Install and Invoke, so that the list path expected afterwards is taken from the
    // new folder.
    UseTempFolder(stem);
    Install(launcher);
    ExpectHandedOver(Invoke(launcher.module, kPhotos), launcher, ExpectedList(launcher, kPhotos));
}

// Test names may hold only letters, digits and underscores, so both stems become a suffix; for
// example email with "qx test folder" is named "email_TempFolderWithSpaces".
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

// values overwrites start values after Install has set them; commandLine builds the expected line
// from the list path, and directory gives the expected working folder.
struct CommandLineCase {
    const char* name;
    Launcher launcher;
    std::function<void(RegistryFixture&)> values;  // on top of Install
    std::function<std::string(const std::string& listPath)> commandLine;
    std::function<std::string()> directory;
};

// Print's stored Directory "X\" yields "X\\companion.exe /viewer L", yet the folder the companion
// reports is X, with no backslash at its end.
const CommandLineCase kCommandLines[] = {
    {"CommandIsUsedAsStoredWithItsQuotesAndArguments", kEmail,
     [](RegistryFixture& r) {
         // Assemble appends " -f " and the list to the stored text, leaving its quotes and
         // arguments untouched.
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

// Every assembly puts the list path last, so the final ends_with check holds in each case.
TEST_P(CommandLines, AreAssembledExactly) {
    const CommandLineCase& c = GetParam();
    Install(c.launcher);
    c.values(registry_);
    // The single-argument ExpectHandedOver checks only what all cases share (result 0, one start,
    // start-up data, list read); the command and the folder are compared below.
    CompanionRecord record = ExpectHandedOver(Invoke(c.launcher.module, kPhotos));
    EXPECT_EQ(record.command, c.commandLine(ListPath(c.launcher)));
    EXPECT_EQ(record.directory, c.directory());
    EXPECT_TRUE(record.command.ends_with(c.launcher.listName));
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLines, ::testing::ValuesIn(kCommandLines),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qx::test
