// This module's resource ids and what the shared contract needs to know of it.
#pragma once
#define QX_MODULE_NAME "email"
#define QX_MODULE_FILE "email.kzp"
#define QX_IDS_DESCRIPTION 4
#define QX_IDI_MODULE 13
#define QX_ABOUT_TITLE "QX E-mail"
// The installation warning, shown when the companion is not installed.
#define QX_IDS_NOT_INSTALLED 10
