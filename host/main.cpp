// qxhost: the reference host. It loads the plug-in modules as the photo host
// does, lists their commands, shows a module's about box and runs a command on
// photos given on the command line.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "invoke_request.h"
#include "plugin_folder.h"
#include "plugin_module.h"
#include "ui_robot.h"
#include "window_check.h"

namespace {

using qx::host::PluginModule;

// Exit 2 for misuse, a missing module or an empty folder; List returns 1 when some module fails;
// every other path returns 0.
constexpr int kBadUse = 2;
constexpr int kNoWindows = 3;           // a box the module shows would be lost
// Run prints the flag after the call, so any value other than -7 shows the module wrote it. The
// host test expects the probe to log -7 and qxhost to print 42.
constexpr int32_t kUntouchedFlag = -7;  // what the host puts behind resultFlag

void Usage() {
    std::fprintf(
        stderr,
        "usage: qxhost [--batch] [--plugins DIR] list\n"
        "       qxhost [--batch] [--plugins DIR] about NAME\n"
        "       qxhost [--batch] [--plugins DIR] run NAME PHOTO...\n"
        "  --batch    answer every dialog with OK and echo message boxes\n"
        "  --plugins  the folder of the *.kzp modules (default: plugins\\ beside qxhost)\n");
}

// Adds ".kzp" unless the name already ends with it, ignoring case: "email" becomes "email.kzp" and
// "Print.KZP" stays as it is. Names shorter than four characters always get the suffix.
std::string ModuleFile(std::string name) {
    if (name.size() < 4 || lstrcmpiA(name.c_str() + name.size() - 4, ".kzp") != 0) name += ".kzp";
    return name;
}

std::unique_ptr<PluginModule> LoadModule(const std::string& folder, const std::string& file) {
    std::string error;
    auto module = PluginModule::Load(folder + file, error);
    if (!module) std::fprintf(stderr, "qxhost: %s\n", error.c_str());
    return module;
}

// Each slot is bounded with strnlen because a slot may fill its whole array without a terminator.
// Empty slots are skipped, giving for example "JPG BMP TIF FPX".
std::string FileTypes(const qx::CommandInfo& command) {
    std::string types;
    for (const auto& slot : command.fileTypes) {
        if (slot[0] == '\0') continue;
        if (!types.empty()) types += ' ';
        types.append(slot, strnlen(slot, sizeof slot));
    }
    return types;
}

// Lists the modules in sorted file order. A module that won't load or registers nothing is counted
// and reported, and the rest are still listed.
int List(const std::string& folder) {
    std::vector<std::string> files = qx::host::ListModules(folder);
    if (files.empty()) {
        std::fprintf(stderr, "qxhost: no *.kzp module in %s\n", folder.c_str());
        return kBadUse;
    }
    int failures = 0;
    for (const std::string& file : files) {
        auto module = LoadModule(folder, file);
        if (!module) {
            ++failures;
            continue;
        }
        // Init must come first: the registration records read zero until Init has run.
        module->Init(0);
        qx::PlugInInfo* info = nullptr;
        module->GetPlugInInfo(&info);
        if (info == nullptr || info->commandInfo == nullptr) {
            std::fprintf(stderr, "qxhost: %s registered no command\n", file.c_str());
            ++failures;
            continue;
        }
        const qx::CommandInfo& command = *info->commandInfo;
        std::printf("%-14s %-14s %-36s %s\n", file.c_str(), command.commandName, info->description,
                    FileTypes(command).c_str());
    }
    return failures == 0 ? 0 : 1;
}

int About(const std::string& folder, const std::string& name) {
    auto module = LoadModule(folder, ModuleFile(name));
    if (!module) return kBadUse;
    module->Init(0);
    // The dialog's result is only printed; About returns 0 whatever the module answers.
    int result = module->ShowPlugInDialog(nullptr);
    std::printf("about box closed, result %d\n", result);
    return 0;
}

int Run(const std::string& folder, const std::string& name, std::vector<std::string> photos) {
    if (photos.empty()) {
        std::fprintf(stderr, "qxhost: run needs at least one photo\n");
        return kBadUse;
    }
    auto module = LoadModule(folder, ModuleFile(name));
    if (!module) return kBadUse;
    module->Init(0);
    // The request owns the photo strings, so the path pointers handed to the module stay valid for
    // the whole call.
    qx::host::HostRequest request(std::move(photos));
    int32_t resultFlag = kUntouchedFlag;
    // The module's return value is only printed; Run returns 0 once the command has been called.
    int result = module->InvokeCommand(request.Get(), &resultFlag);
    std::printf("result %d\nresultFlag %d\n", result, resultFlag);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool batch = false;
    std::string pluginsArg;
    std::vector<std::string> args;
    // Options may appear anywhere. A trailing "--plugins" with no value is kept as a positional
    // argument.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--batch") {
            batch = true;
        } else if (arg == "--plugins" && i + 1 < argc) {
            pluginsArg = argv[++i];
        } else {
            args.push_back(arg);
        }
    }
    if (args.empty()) {
        Usage();
        return kBadUse;
    }
    // Unbuffered, so each line reaches a pipe at once and in order with the lines echoed from
    // dialogs.
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    std::optional<qx::test::UiRobot> robot;
    if (batch) {
        // The robot lives until main returns. Each dialog it answers is echoed as "[caption]
        // text".
        robot.emplace();
        robot->OnDialog([](const qx::test::DialogRecord& box) {
            std::printf("[%s] %s\n", box.caption.c_str(), box.text.c_str());
        });
    }

    const std::string folder = qx::host::PluginFolder(pluginsArg);
    const std::string& verb = args[0];
    // Listing shows no window; the about box and every command may.
    if ((verb == "about" || verb == "run") && !qx::host::CanShowWindows()) {
        std::fprintf(stderr,
                     "qxhost: cannot show a window here (is the display running?): the module's "
                     "message boxes and dialogs would be lost, so nothing was run\n");
        return kNoWindows;
    }
    // Each verb needs its exact argument count; anything else falls through to the usage text and
    // exit 2.
    if (verb == "list" && args.size() == 1) return List(folder);
    if (verb == "about" && args.size() == 2) return About(folder, args[1]);
    if (verb == "run" && args.size() >= 2) {
        // "run NAME" with no photos passes an empty list, which Run rejects.
        return Run(folder, args[1], std::vector<std::string>(args.begin() + 2, args.end()));
    }
    Usage();
    return kBadUse;
}
