// The names the shared version record takes for this library.
#pragma once
#define QX_MODULE_NAME "qmi_util"
#define QX_MODULE_FILE "qmi_util.dll"
#define QX_ABOUT_TITLE "Qmi settings library"
