// What the shared contract needs to know of this module's resources, and the
// names of the texts the command shows.
#pragma once
#define QX_MODULE_NAME "swiftpage"
#define QX_MODULE_FILE "swiftpage.kzp"
#define QX_IDS_DESCRIPTION 10
#define QX_IDI_MODULE 10
#define QX_ABOUT_TITLE "QX Swiftpage"

#define QX_IDS_COMMAND_NAME 7
#define QX_IDS_PRINT_FAILED 11         // a photo did not print, or no portrait page could be had
#define QX_IDS_SWIFTPAGE_CAPTION 13    // the caption of every message box
#define QX_IDS_DOCUMENT_NAME 14        // each print job's name
#define QX_IDS_UNSUPPORTED_FORMAT 15   // a photo the screening refused; %s is its path
#define QX_IDS_ORIENTATION_REFUSED 17  // the dialog was left with another orientation than portrait
