// The resource ids every module holds for the shared contract. A module's own
// ids (its description, its icon, its messages) are in its module_resources.h.
#pragma once

// The about box: a dialog template written word by word at build time.
#define QX_IDD_ABOUT 2
// The command's name in the host's menu.
#define QX_IDS_COMMAND_NAME 7
