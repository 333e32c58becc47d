// What every launcher test shares: the three launchers' data (keys, values,
// list, command line, warning) and the fixture that installs them in the real
// (Wine) registry and checks a hand-over. The tests are split by concern into
// files of one program: they share HKLM\Software\Tarnwell, which ctest -j
// must never see raced.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "launcher_harness.h"
#include "registry_fixture.h"
#include "temp_folder.h"

namespace qx::test {

// What each launcher reads and writes: its keys, values, list and command line.
struct Launcher {
    const char* module;
    const char* listName;
    bool quoted;
    bool minimumVersion;  // else: presence of "ProgramDir"
    const char* checkKey;
    const char* startKey;
    const char* programValue;    // "Command", or "File" joined to "Directory"
    const char* directoryValue;  // "CWD" or "Directory"
    const char* warning;
};
inline const Launcher kEmail{
    "email",
    "fileliste.txt",
    false,
    true,
    "Imvara\\Novik3\\KZ",
    "Imvara\\Camera\\Email\\App Data",
    "Command",
    "CWD",
    "The QX Email Software is not installed, please reinstall the QX Imvara "
    "Software."};
inline const Launcher kWeb{
    "web",
    "filelistw.txt",
    false,
    false,
    "QX Orbitto",
    "Imvara\\Camera\\Share\\App Data",
    "Command",
    "CWD",
    "The QX Orbitto software is not installed, please reinstall the QX Imvara "
    "Software."};
inline const Launcher kPrint{
    "print",
    "filelistp.txt",
    true,
    true,
    "Imvara\\Novik3\\RV",
    "Imvara\\Novik3\\RV",
    "File",
    "Directory",
    "The QX Photo Printing Software is not installed, please reinstall the QX "
    "Imvara Software."};
inline const Launcher kAll[] = {kEmail, kWeb, kPrint};

inline void PrintTo(const Launcher& launcher, std::ostream* out) { *out << launcher.module; }

inline const std::vector<std::string> kPhotos = {"C:\\Photos\\a.jpg", "D:\\Holiday 2024\\b.tif",
                                                 "E:\\c.bmp"};

// The list file's bytes: plain, or quoted after the "1.0" line.
inline std::string ExpectedList(const Launcher& launcher, const std::vector<std::string>& paths,
                                std::optional<int32_t> count = std::nullopt) {
    std::string bytes = launcher.quoted ? "1.0\r\n" : "";
    const int32_t n = count.value_or(static_cast<int32_t>(paths.size()));
    for (int32_t i = 0; i < n; ++i) {
        bytes += launcher.quoted ? "\"" + paths[i] + "\"\r\n" : paths[i] + "\r\n";
    }
    return bytes;
}

inline bool IsPrint(const Launcher& launcher) { return launcher.quoted; }

// The folder the e-mail and web companions are started in ("CWD").
inline std::string WorkFolder() {
    std::string folder = TempFolder::OriginalPath();
    return folder.substr(0, folder.size() - 1);
}

inline std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    quoted += text;
    return quoted += "\"";
}

// What companion.exe reports of the STARTUPINFOA a launcher fills.
inline const char* const kStartup = "flags=0x1 show=5 x=0 y=0 size=300x300";

class Launchers : public ::testing::Test {
  protected:
    Launchers() { registry_.RemoveKey(""); }  // every test starts with nothing installed
    void TearDown() override {
        EXPECT_TRUE(WaitForStartedProcesses()) << "a started companion did not end";
    }

    // Installed, and the start values pointing at companion.exe.
    void Install(const Launcher& launcher) {
        if (launcher.minimumVersion) {
            registry_.SetString(launcher.checkKey, "version", "3");
        } else {
            registry_.SetString(launcher.checkKey, "ProgramDir", "C:\\Program Files\\Orbitto");
        }
        if (IsPrint(launcher)) {
            registry_.SetString(launcher.startKey, "File", "companion.exe");
            registry_.SetString(launcher.startKey, "Directory", BinFolder());
        } else {
            registry_.SetString(launcher.startKey, "Command", CompanionPath());
            registry_.SetString(launcher.startKey, "CWD", WorkFolder());
        }
    }

    void UseTempFolder(const std::string& stem) {
        temp_.reset();
        temp_ = std::make_unique<TempFolder>(stem);
    }

    std::string ListPath(const Launcher& launcher) const {
        return temp_->Path() + launcher.listName;
    }
    std::string ExpectedCommandLine(const Launcher& launcher) const {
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
        EXPECT_TRUE(run.dialogs.empty()) << run.dialogs.front().text;
        EXPECT_EQ(run.started, 1u);
        std::vector<CompanionRecord> records = log_.WaitFor(1);
        EXPECT_EQ(records.size(), 1u) << "the companion did not record its start";
        if (records.empty()) return {};
        EXPECT_TRUE(records[0].listRead) << records[0].unreadable;
        EXPECT_EQ(records[0].startup, kStartup);
        return records[0];
    }

    void ExpectHandedOver(const Invocation& run, const Launcher& launcher,
                          const std::string& list) {
        CompanionRecord record = ExpectHandedOver(run);
        EXPECT_EQ(record.command, ExpectedCommandLine(launcher));
        EXPECT_EQ(record.directory, ExpectedDirectory(launcher));
        EXPECT_EQ(record.list, list);
        EXPECT_EQ(FileBytes(ListPath(launcher)), list);
    }

    // -1, nothing shown, nothing started.
    void ExpectSilentFailure(const Invocation& run) {
        EXPECT_EQ(run.result, -1);
        EXPECT_EQ(run.flag, kHostFlag);
        EXPECT_TRUE(run.dialogs.empty()) << run.dialogs.front().text;
        EXPECT_EQ(run.started, 0u);
    }

    // The installation warning, once; 0; no list, nothing started.
    void ExpectWarning(const Invocation& run, const Launcher& launcher) {
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(run.flag, kHostFlag);
        EXPECT_EQ(run.started, 0u);
        EXPECT_FALSE(Exists(ListPath(launcher)));
        ASSERT_EQ(run.dialogs.size(), 1u);
        const DialogRecord& box = run.dialogs[0];
        EXPECT_EQ(box.caption, "Error");
        EXPECT_EQ(box.text, launcher.warning);
        EXPECT_EQ(box.icon, BoxIcon::Warning);
        EXPECT_EQ(box.openAfterAnswer, std::vector<bool>{false}) << "one OK closes it";
    }

    RegistryFixture registry_{HKEY_LOCAL_MACHINE, "Software\\Tarnwell"};
    std::unique_ptr<TempFolder> temp_ = std::make_unique<TempFolder>();
    CompanionLog log_;
};

}  // namespace qx::test
