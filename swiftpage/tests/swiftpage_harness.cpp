/*
 * Builds the printer settings the swiftpage host stores and checks pages rendered from printed
 * jobs. PrinterDevMode asks the printer's driver for its DEVMODEA and sets its orientation,
 * PrinterDevNames lays out a DEVNAMES block with its strings after it, and StoreSettings writes
 * both as binary values under the fixture's key. ExpectPictureBox and InBox read a PageImage whose
 * pixels are device pixels at 300 dpi.
 */
#include "swiftpage_harness.h"

#include <cstring>

namespace qx::test {

std::string PrinterDevMode(const std::string& printer, short orientation) {
    HANDLE handle = nullptr;
    // OpenPrinterA and DocumentPropertiesA take a writable char*, so the name is copied.
    std::string name = printer;
    if (!OpenPrinterA(name.data(), &handle, nullptr)) {
        ADD_FAILURE() << "cannot open " << printer;
        return {};
    }
    // With no buffers and no mode flags, DocumentPropertiesA returns the size the driver needs,
    // which can exceed sizeof(DEVMODEA) by the driver's private bytes; a negative result is
    // clamped to zero.
    const LONG size = DocumentPropertiesA(nullptr, handle, name.data(), nullptr, nullptr, 0);
    std::string bytes(static_cast<size_t>(size > 0 ? size : 0), '\0');
    auto* mode = reinterpret_cast<DEVMODEA*>(bytes.data());
    const LONG got =
        DocumentPropertiesA(nullptr, handle, name.data(), mode, nullptr, DM_OUT_BUFFER);
    ClosePrinter(handle);
    EXPECT_EQ(got, IDOK) << printer;
    mode->dmOrientation = orientation;
    // Setting the DM_ORIENTATION bit marks dmOrientation as a field the reader should honour.
    mode->dmFields |= DM_ORIENTATION;
    return bytes;
}

std::string PrinterDevNames(const std::string& printer) {
    const std::string driver = "winspool";
    const std::string port = "CUPS:" + printer;
    DEVNAMES names = {};
    // Offsets count characters from the block's start. With sizeof(DEVNAMES) = 8 and "winspool"
    // and "QX_Small" (8 characters each), the driver starts at 8, the device at 17 and the port at
    // 26.
    names.wDriverOffset = sizeof names;
    names.wDeviceOffset = static_cast<WORD>(names.wDriverOffset + driver.size() + 1);
    names.wOutputOffset = static_cast<WORD>(names.wDeviceOffset + printer.size() + 1);
    std::string bytes(reinterpret_cast<const char*>(&names), sizeof names);
    // Adding a char to a std::string keeps each NUL, so the three strings stay separated.
    bytes += driver + '\0' + printer + '\0' + port + '\0';
    return bytes;
}

// Tests begin with the settings key removed, so the dialog falls back to the default printer until
// StoreSettings runs.
SwiftpageTest::SwiftpageTest() { settings_.RemoveKey(""); }

std::string SwiftpageTest::Photo(const std::string& name, int width, int height,
                                 const std::function<Rgb(int, int)>& colour) {
    const std::string path = folder_.Path() + name;
    WriteBmp(path, width, height, colour);
    return path;
}

std::string SwiftpageTest::QuadrantPhoto(const std::string& name, int width, int height) {
    return Photo(name, width, height, [=](int x, int y) { return Quadrants(x, y, width, height); });
}

void SwiftpageTest::StoreSettings(const std::string& devMode, const std::string& devNames) {
    settings_.SetBytes("", "binPrinterSettings", REG_BINARY, devMode);
    settings_.SetBytes("", "binPrinterNames", REG_BINARY, devNames);
}

bool IsPrintDialog(const DialogRecord& dialog) { return dialog.caption == "Print"; }

void ExpectWarningBox(const DialogRecord& dialog, const std::string& text) {
    EXPECT_EQ(dialog.caption, kCaption);
    EXPECT_EQ(dialog.text, text);
    EXPECT_EQ(dialog.icon, BoxIcon::Warning);
}

void ExpectPictureBox(const PageImage& page, int right, int bottom) {
    // The margin of 4 keeps right + 1 and bottom + 1 inside the page.
    ASSERT_GT(page.width, right + 4);
    ASSERT_GT(page.height, bottom + 4);
    // With right = 1200, each row is sampled at x = 1198 (coloured) and x = 1201 (white); the
    // one-pixel slack on each side allows for the edge landing within a pixel.
    for (int y : {bottom / 4, bottom / 2, bottom * 3 / 4}) {
        EXPECT_FALSE(IsWhite(page.At(right - 2, y))) << "inside the right edge at y " << y;
        EXPECT_TRUE(IsWhite(page.At(right + 1, y))) << "beyond the right edge at y " << y;
    }
    for (int x : {right / 4, right / 2, right * 3 / 4}) {
        EXPECT_FALSE(IsWhite(page.At(x, bottom - 2))) << "inside the bottom edge at x " << x;
        EXPECT_TRUE(IsWhite(page.At(x, bottom + 1))) << "beyond the bottom edge at x " << x;
    }
    EXPECT_FALSE(IsWhite(page.At(1, 1))) << "the picture starts at the top-left";
}

Rgb InBox(const PageImage& page, int right, int bottom, double fx, double fy) {
    // The fractions truncate toward zero, so 0.98 of 1200 reads column 1176.
    return page.At(static_cast<int>(right * fx), static_cast<int>(bottom * fy));
}

}  // namespace qx::test
