// What the swiftpage tests share: a temp folder with photos, the host's
// settings key under HKEY_CURRENT_USER (put back as it was afterwards), and
// the stored printer settings as the host writes them.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_call.h"
#include "print_dialog_steps.h"
#include "printed_jobs.h"
#include "registry_fixture.h"
#include "temp_folder.h"
#include "test_photos.h"

namespace qx::test {

constexpr char kSettingsKey[] = "Software\\Tarnwell\\Imvara\\Camera\\Unload\\Automation\\Settings";
constexpr char kDefaultPrinter[] = "QX_Colour";
constexpr char kSmallPrinter[] = "QX_Small";
constexpr char kLongPrinter[] = "QX_Photo_Printer_With_A_Very_Long_Name_41";
constexpr char kCaption[] = "qx swiftpage";
constexpr char kPrintFailed[] =
    "Unable to print image, file format may not be supported or memory could be low.";
constexpr char kOrientationRefused[] =
    "Manually changing the print orientation is not supported by the Swiftpage button.";

// The printer's own DEVMODEA, as its driver gives it, with the orientation set.
std::string PrinterDevMode(const std::string& printer, short orientation);
// A DEVNAMES block naming the printer.
std::string PrinterDevNames(const std::string& printer);

class SwiftpageTest : public testing::Test {
  protected:
    SwiftpageTest();

    // A photo in the test's folder.
    std::string Photo(const std::string& name, int width, int height,
                      const std::function<Rgb(int, int)>& colour);
    std::string QuadrantPhoto(const std::string& name, int width, int height);
    void StoreSettings(const std::string& devMode, const std::string& devNames);

    TempFolder folder_{"qx swiftpage"};
    RegistryFixture settings_{HKEY_CURRENT_USER, kSettingsKey};
};

bool IsPrintDialog(const DialogRecord& dialog);
void ExpectWarningBox(const DialogRecord& dialog, const std::string& text);

// The box of a 4 x 6 inch picture at 300 dpi.
constexpr int kBoxWidth = 1200;
constexpr int kBoxHeight = 1800;

// The picture's edges on the rendered page: the last coloured pixel is within
// a pixel of (right - 1, bottom - 1), and white lies beyond.
void ExpectPictureBox(const PageImage& page, int right, int bottom);
// The colour at a fraction of the picture box.
Rgb InBox(const PageImage& page, int right, int bottom, double fx, double fy);

}  // namespace qx::test
