// This module's resource ids and what the shared contract needs to know of it.
#pragma once
#define QX_MODULE_NAME "print"
#define QX_MODULE_FILE "print.kzp"
#define QX_IDS_DESCRIPTION 4
#define QX_IDI_MODULE 9
#define QX_ABOUT_TITLE "QX Print"
// The installation warning, shown when the companion is not installed.
#define QX_IDS_NOT_INSTALLED 10
