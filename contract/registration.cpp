#include "registration.h"

#include <windows.h>

#include <cstring>

#include "contract_resources.h"
#include "module_identity.h"
#include "module_instance.h"

namespace qx {
namespace {

// The fixed words of the two records, as the host expects them.
constexpr uint32_t kCommandWordA = 1;
constexpr uint32_t kCommandWordB = 56;
constexpr uint32_t kInfoWordB = 100;
constexpr uint32_t kInfoWordD = 1;

CommandInfo g_commandInfo;
PlugInInfo g_plugInInfo;

// LoadStringA with the field's size as the buffer length, so the text is cut
// to fit. The field is cleared first, so that the bytes after the NUL are zero
// whatever was there before.
template <size_t N>
void LoadInto(char (&field)[N], UINT id) {
    std::memset(field, 0, N);
    LoadStringA(ModuleInstance(), id, field, static_cast<int>(N));
}

void SetFileType(char (&slot)[4], const char* letters) {
    std::memset(slot, 0, sizeof slot);
    std::memcpy(slot, letters, 3);
}

}  // namespace

PlugInInfo& RegisteredPlugInInfo() { return g_plugInInfo; }
CommandInfo& RegisteredCommandInfo() { return g_commandInfo; }

void FillRegistration() {
    CommandInfo& command = g_commandInfo;
    command.commandWordA = kCommandWordA;
    std::memset(command.fileTypes, 0, sizeof command.fileTypes);
    SetFileType(command.fileTypes[0], "JPG");
    SetFileType(command.fileTypes[1], "BMP");
    SetFileType(command.fileTypes[2], "TIF");
    SetFileType(command.fileTypes[3], "FPX");
    command.commandWordB = kCommandWordB;
    command.commandWordC = 0;
    LoadInto(command.descriptionA, kDescriptionStringId);
    LoadInto(command.descriptionB, kDescriptionStringId);
    LoadInto(command.descriptionLong, kDescriptionStringId);
    LoadInto(command.commandName, QX_IDS_COMMAND_NAME);

    PlugInInfo& info = g_plugInInfo;
    info.infoWordA = 0;
    info.infoWordB = kInfoWordB;
    LoadInto(info.description, kDescriptionStringId);
    info.infoWordC = 0;
    info.infoWordD = kInfoWordD;
    info.commandInfo = &g_commandInfo;
}

}  // namespace qx
