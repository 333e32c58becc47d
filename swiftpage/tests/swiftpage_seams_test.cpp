// The print run driven directly, with the answers Wine cannot give: a
// printer of one bit per pixel (Wine's PostScript driver reports 32 for
// every printer), a dialog that returns OK in portrait without a device
// context (Wine's never does when asked for one), and a picture that cannot
// be made ready for the printer.
#include <algorithm>
#include <cstring>

#include "module_instance.h"
#include "photo_list.h"
#include "print_run.h"
#include "swiftpage_harness.h"

namespace qx::test {
namespace {

class OneBitPrinter : public swiftpage::DeviceCaps {
  public:
    int Get(HDC dc, int index) const override {
        return index == BITSPIXEL ? 1 : GetDeviceCaps(dc, index);
    }
};

class SeamsTest : public SwiftpageTest {
  protected:
    SeamsTest() {
        // The texts come from the built module's own string table.
        module_ = LoadLibraryExA((BinFolder() + "\\plugins\\swiftpage.kzp").c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE);
        SetModuleInstance(module_);
        swiftpage::ModulePhotoList().Clear();
    }
    ~SeamsTest() override {
        swiftpage::ModulePhotoList().Clear();
        SetModuleInstance(nullptr);
        if (module_ != nullptr) FreeLibrary(module_);
    }
    HMODULE module_ = nullptr;
};

TEST_F(SeamsTest, AOneBitPrinterGetsTheMonochromePicture) {
    ASSERT_NE(module_, nullptr);
    swiftpage::ModulePhotoList().Append(QuadrantPhoto("exact.bmp", 400, 600).c_str());
    PrintedJobs jobs(kDefaultPrinter);
    const OneBitPrinter oneBit;
    std::vector<DialogRecord> dialogs;
    {
        UiRobot robot;
        swiftpage::PrintSelectedPhotos({&oneBit, {}, {}});
        dialogs = robot.Dialogs();
    }
    ASSERT_EQ(dialogs.size(), 1u) << "the dialog, and no message";
    const std::vector<PrintedJob> printed = jobs.Collect(1);
    ASSERT_EQ(printed.size(), 1u);
    const PageImage& page = printed[0].page;
    ASSERT_GT(page.width, kBoxWidth);
    ASSERT_GT(page.height, kBoxHeight);
    // The colour photo came out grey only: black and white dots (the renderer
    // smooths their edges into greys), no colour anywhere in the box, and the
    // light quadrant (yellow) lighter than the dark one (blue).
    auto blackShare = [&](int x0, int y0, int x1, int y1, size_t& coloured) {
        size_t black = 0, samples = 0;
        for (int y = y0; y < y1; y += 5) {
            for (int x = x0; x < x1; x += 5) {
                const Rgb p = page.At(x, y);
                const int high = std::max({p.r, p.g, p.b});
                const int low = std::min({p.r, p.g, p.b});
                if (high - low > 30) ++coloured;
                if (high < 64) ++black;
                ++samples;
            }
        }
        return static_cast<double>(black) / static_cast<double>(samples);
    };
    size_t coloured = 0;
    const double blueBlack = blackShare(0, kBoxHeight / 2, kBoxWidth / 2, kBoxHeight, coloured);
    const double yellowBlack =
        blackShare(kBoxWidth / 2, kBoxHeight / 2, kBoxWidth, kBoxHeight, coloured);
    EXPECT_EQ(coloured, 0u);
    EXPECT_GT(blueBlack, 0.3);
    EXPECT_LT(yellowBlack, blueBlack - 0.2);
    EXPECT_TRUE(IsWhite(page.At(kBoxWidth + 2, kBoxHeight / 2)));
    EXPECT_TRUE(IsWhite(page.At(kBoxWidth / 2, kBoxHeight + 2)));
}

TEST_F(SeamsTest, APictureThatCannotBeMadeReadyCostsNoSheet) {
    ASSERT_NE(module_, nullptr);
    // The first photo's picture goes after its load (as it would when no
    // memory is left for the printer's bitmap): no page, no job. The second
    // prints on the same device context.
    const std::string failing = Photo("failing.bmp", 400, 600, [](int, int) { return kBlue; });
    swiftpage::ModulePhotoList().Append(failing.c_str());
    swiftpage::ModulePhotoList().Append(QuadrantPhoto("exact.bmp", 400, 600).c_str());
    int loaded = 0;
    const swiftpage::PhotoHook takeTheFirstAway = [&](ImgBitmapBase& bitmap) {
        if (++loaded == 1) bitmap.Free();
    };
    PrintedJobs jobs(kDefaultPrinter);
    std::vector<DialogRecord> dialogs;
    {
        UiRobot robot;
        swiftpage::PrintSelectedPhotos({nullptr, {}, takeTheFirstAway});
        dialogs = robot.Dialogs();
    }
    EXPECT_EQ(loaded, 2);
    ASSERT_EQ(dialogs.size(), 2u) << "the dialog, and the warning for the first photo";
    ExpectWarningBox(dialogs[1], kPrintFailed);
    const std::vector<PrintedJob> printed = jobs.Collect(1);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(jobs.CountNew(), 0u) << "a blank sheet reached the printer";
    // The page that came out is the second photo's.
    EXPECT_TRUE(Near(InBox(printed[0].page, kBoxWidth, kBoxHeight, 0.02, 0.02), kRed));
    EXPECT_TRUE(Near(InBox(printed[0].page, kBoxWidth, kBoxHeight, 0.98, 0.98), kYellow));
}

TEST_F(SeamsTest, PortraitWithoutADeviceContextIsReported) {
    ASSERT_NE(module_, nullptr);
    swiftpage::ModulePhotoList().Append(QuadrantPhoto("exact.bmp", 400, 600).c_str());
    PrintedJobs jobs(kDefaultPrinter);
    const std::string portrait = PrinterDevMode(kDefaultPrinter, DMORIENT_PORTRAIT);
    bool asked = false;
    std::vector<DialogRecord> dialogs;
    {
        UiRobot robot;
        swiftpage::PrintSelectedPhotos(
            {nullptr,
             [&](PRINTDLGA& record) {
                 asked = true;
                 EXPECT_EQ(record.Flags, 0x14000Cu | PD_RETURNDC);
                 HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, portrait.size());
                 std::memcpy(GlobalLock(block), portrait.data(), portrait.size());
                 GlobalUnlock(block);
                 record.hDevMode = block;
                 record.hDC = nullptr;
                 return TRUE;
             },
             {}});
        dialogs = robot.Dialogs();
    }
    EXPECT_TRUE(asked);
    ASSERT_EQ(dialogs.size(), 1u);
    ExpectWarningBox(dialogs[0], kPrintFailed);
    EXPECT_EQ(jobs.CountNew(), 0u);
}

}  // namespace
}  // namespace qx::test

namespace qx::test {
namespace {

TEST(PrinterExists, NeedsAWholeNameFieldWithItsNul) {
    auto exists = [](const std::string& bytes) {
        return swiftpage::PrinterExists(reinterpret_cast<const BYTE*>(bytes.data()),
                                        static_cast<DWORD>(bytes.size()));
    };
    std::string field(CCHDEVICENAME, '\0');
    std::memcpy(field.data(), kSmallPrinter, std::strlen(kSmallPrinter));
    EXPECT_TRUE(exists(field));
    EXPECT_TRUE(exists(PrinterDevMode(kSmallPrinter, DMORIENT_PORTRAIT)));
    // The same name in fewer bytes than the field holds names no printer.
    EXPECT_FALSE(exists(field.substr(0, std::strlen(kSmallPrinter) + 1)));
    EXPECT_FALSE(exists(field.substr(0, CCHDEVICENAME - 1)));
    EXPECT_FALSE(exists(std::string(CCHDEVICENAME, 'Q')));
    EXPECT_FALSE(exists(""));
    // A DEVMODE holds the long name cut to 31 characters, which opens nothing.
    EXPECT_FALSE(exists(PrinterDevMode(kLongPrinter, DMORIENT_PORTRAIT)));
    std::memcpy(field.data(), "QX_Removed_Printer", 19);
    EXPECT_FALSE(exists(field));
}

}  // namespace
}  // namespace qx::test
