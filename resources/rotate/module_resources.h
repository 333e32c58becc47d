// This module's resource ids and what the shared contract needs to know of it.
#pragma once
#define QX_MODULE_NAME "rotate"
#define QX_MODULE_FILE "rotate.kzp"
#define QX_IDS_DESCRIPTION 10
#define QX_IDI_MODULE 22
#define QX_ABOUT_TITLE "QX Rotate"

// The command's messages; each names a photo path in place of its %s.
#define QX_IDS_UNSUPPORTED_FORMAT 11
#define QX_IDS_CANNOT_SAVE 12
