// The swiftpage command as the host calls it: the screening, real print jobs
// through Wine's PostScript driver into the CUPS PDF printers, and the printer
// settings stored in the host's key.
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "imaging.h"
#include "swiftpage_harness.h"
#include "test_jpeg.h"

namespace qx::test {
namespace {

std::string Unsupported(const std::string& path) {
    return "File format '" + path + "' is not supported.";
}

// ---- the module ----
// swiftpage.kzp imports qmi_util.dll at load time (this program does not, so
// no copy of it is loaded already). The loader finds it beside
// the program (qxhost.exe, the test programs), or in the module's own folder
// when the module is loaded with that folder on its search path; here the
// search is held to the module's folder and the system's, so the program's
// own copy does not count.
TEST(SwiftpageModule, NeedsQmiUtilToLoad) {
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string bin(exe);
    bin.erase(bin.find_last_of('\\'));
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    // Wine hands out the same process ids again, and a module copy it still
    // held mapped may have outlived an earlier run's folder clean-up.
    const std::string folder = std::string(temp) + "qx-qmi-util-" +
                               std::to_string(GetCurrentProcessId()) + "-" +
                               std::to_string(GetTickCount());
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    const std::string module = folder + "\\swiftpage.kzp";
    const std::string library = folder + "\\qmi_util.dll";
    ASSERT_TRUE(CopyFileA((bin + "\\plugins\\swiftpage.kzp").c_str(), module.c_str(), FALSE));
    constexpr DWORD kOwnFolderOnly =
        LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;

    HMODULE alone = LoadLibraryExA(module.c_str(), nullptr, kOwnFolderOnly);
    const DWORD error = GetLastError();
    EXPECT_EQ(alone, nullptr) << "the module loaded without qmi_util.dll";
    if (alone == nullptr) {
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    }
    if (alone != nullptr) FreeLibrary(alone);

    ASSERT_TRUE(CopyFileA((bin + "\\qmi_util.dll").c_str(), library.c_str(), FALSE));
    HMODULE beside = LoadLibraryExA(module.c_str(), nullptr, kOwnFolderOnly);
    EXPECT_NE(beside, nullptr) << "error " << GetLastError();
    if (beside != nullptr) {
        EXPECT_NE(GetProcAddress(beside, "KZP_InvokeCommand"), nullptr);
        FreeLibrary(beside);
    }
    DeleteFileA(module.c_str());
    DeleteFileA(library.c_str());
    RemoveDirectoryA(folder.c_str());
}

// ---- screening --------------------------------------------------------------

TEST_F(SwiftpageTest, ReportsEachRefusedPhotoBeforeTheDialog) {
    const std::string shoutedPsd = QuadrantPhoto("loads but is.PSD", 40, 60);
    const std::string missing = folder_.Path() + std::string(240, 'm') + ".jpg";
    const std::string doubled = QuadrantPhoto("photo.psd.jpg", 40, 60);
    const std::string bare = QuadrantPhoto("no extension", 40, 60);
    const std::string text = Photo("text.jpg", 1, 1, [](int, int) { return kRed; });
    std::ofstream(text, std::ios::trunc) << "not a picture";

    std::string shown;
    const Invocation run =
        Invoke("swiftpage", {shoutedPsd, missing, doubled, bare, text}, std::nullopt,
               {Answer::Ok, Answer::Ok, Answer::Ok, NotePrinter(shown, Answer::Cancel)});
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.flag, kHostFlag) << "resultFlag keeps the host's value";
    ASSERT_EQ(run.dialogs.size(), 4u);
    ExpectWarningBox(run.dialogs[0], Unsupported(shoutedPsd));
    ExpectWarningBox(run.dialogs[1], Unsupported(missing));  // a long path, named whole
    ExpectWarningBox(run.dialogs[2], Unsupported(text));
    EXPECT_TRUE(IsPrintDialog(run.dialogs[3])) << run.dialogs[3].caption;
    EXPECT_EQ(shown, kDefaultPrinter) << "nothing stored: the default printer";
}

TEST_F(SwiftpageTest, EveryCommandStartsWithAnEmptyList) {
    const std::string photo = QuadrantPhoto("photo.bmp", 40, 60);
    const std::string missing = folder_.Path() + "gone.jpg";

    Invocation first = Invoke("swiftpage", {photo}, std::nullopt, {Answer::Cancel});
    ASSERT_EQ(first.dialogs.size(), 1u);
    EXPECT_TRUE(IsPrintDialog(first.dialogs[0]));

    // Only refused photos now: had the first photo stayed in the list, the
    // dialog would open again.
    Invocation second = Invoke("swiftpage", {missing, missing});
    ASSERT_EQ(second.dialogs.size(), 2u);
    ExpectWarningBox(second.dialogs[0], Unsupported(missing));
    ExpectWarningBox(second.dialogs[1], Unsupported(missing));

    for (int32_t count : {0, -3}) {
        EXPECT_TRUE(Invoke("swiftpage", {photo}, count).dialogs.empty()) << count;
    }
}

// ---- printed pages ----------------------------------------------------------

TEST_F(SwiftpageTest, PrintsEachPhotoUprightCroppedIntoTheFourBySixBox) {
    // A landscape JPEG, a tall portrait, a square and an exact 2 : 3 photo.
    const std::string landscapeBmp = QuadrantPhoto("landscape.bmp", 600, 400);
    {
        ImgBitmap bitmap;
        ASSERT_EQ(bitmap.Load(landscapeBmp.c_str()), kImgSuccess);
        ASSERT_EQ(bitmap.Save((folder_.Path() + "landscape.jpg").c_str(), 10, 0, 2), kImgSuccess);
    }
    const std::string landscape = folder_.Path() + "landscape.jpg";
    // Tall: rows 0-99 and 700-799 fall outside the 2 : 3 crop.
    const std::string portrait = Photo("portrait.bmp", 400, 800, [](int, int y) {
        return y < 100 ? kRed : y >= 700 ? kBlue : kGreen;
    });
    // Square: columns 0-99 and 500-599 fall outside.
    const std::string square = Photo("square.bmp", 600, 600, [](int x, int) {
        return x < 100 ? kRed : x >= 500 ? kBlue : kGreen;
    });
    const std::string exact = QuadrantPhoto("exact.bmp", 400, 600);

    PrintedJobs jobs(kDefaultPrinter);
    const Invocation run = Invoke("swiftpage", {landscape, portrait, square, exact});
    EXPECT_EQ(run.result, 0);
    ASSERT_EQ(run.dialogs.size(), 1u) << "the dialog, and no message";
    const std::vector<PrintedJob> printed = jobs.Collect(4);
    ASSERT_EQ(printed.size(), 4u);
    for (const PrintedJob& job : printed) {
        SCOPED_TRACE(job.pdf);
        EXPECT_NE(job.title.find("qx swiftpage"), std::string::npos) << job.title;
        EXPECT_EQ(job.pages, 1);
        EXPECT_NEAR(job.widthPoints, 595, 1);
        EXPECT_NEAR(job.heightPoints, 842, 1);
        ExpectPictureBox(job.page, kBoxWidth, kBoxHeight);
    }
    // The landscape photo turned a quarter counter-clockwise: its right half
    // (green, yellow) is at the top, its top half (red, green) at the left.
    const PageImage& turned = printed[0].page;
    EXPECT_TRUE(Near(InBox(turned, kBoxWidth, kBoxHeight, 0.25, 0.25), kGreen));
    EXPECT_TRUE(Near(InBox(turned, kBoxWidth, kBoxHeight, 0.75, 0.25), kYellow));
    EXPECT_TRUE(Near(InBox(turned, kBoxWidth, kBoxHeight, 0.25, 0.75), kRed));
    EXPECT_TRUE(Near(InBox(turned, kBoxWidth, kBoxHeight, 0.75, 0.75), kBlue));
    // The tall and the square photo: only the centred 2 : 3 part, all green.
    for (const PageImage* cropped : {&printed[1].page, &printed[2].page}) {
        for (double f : {0.01, 0.5, 0.99}) {
            EXPECT_TRUE(Near(InBox(*cropped, kBoxWidth, kBoxHeight, f, 0.01), kGreen)) << f;
            EXPECT_TRUE(Near(InBox(*cropped, kBoxWidth, kBoxHeight, 0.01, f), kGreen)) << f;
            EXPECT_TRUE(Near(InBox(*cropped, kBoxWidth, kBoxHeight, 0.99, f), kGreen)) << f;
            EXPECT_TRUE(Near(InBox(*cropped, kBoxWidth, kBoxHeight, f, 0.99), kGreen)) << f;
        }
    }
    // The exact 2 : 3 photo whole and as it is.
    const PageImage& whole = printed[3].page;
    EXPECT_TRUE(Near(InBox(whole, kBoxWidth, kBoxHeight, 0.02, 0.02), kRed));
    EXPECT_TRUE(Near(InBox(whole, kBoxWidth, kBoxHeight, 0.98, 0.02), kGreen));
    EXPECT_TRUE(Near(InBox(whole, kBoxWidth, kBoxHeight, 0.02, 0.98), kBlue));
    EXPECT_TRUE(Near(InBox(whole, kBoxWidth, kBoxHeight, 0.98, 0.98), kYellow));
}

TEST_F(SwiftpageTest, PrintsAPhotoManyTimesLargerThanItsBoxAsItsCrop) {
    // Gradients show where each part landed, checks of 800 photo pixels show
    // the crop's edges. Turned upright, each photo's crop is `scale` photo
    // pixels to a device pixel each way, starting `top` rows down.
    const struct {
        int width, height, scale, top;
    } cases[] = {
        // 38 megapixels, 16 times the box's pixels: loaded at a quarter, its
        // crop (4800 x 7200 upright) is the page's size.
        {8000, 4800, 4, 400},
        // 19 megapixels: at a half its crop is 1800 x 2700, 1.5 times the
        // page each way, and is averaged down to the page before printing.
        {5400, 3600, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        auto colour = [&](int x, int y) {
            const bool check = ((x / 800) + (y / 800)) % 2 != 0;
            return Rgb{static_cast<uint8_t>(x * 255 / c.width),
                       static_cast<uint8_t>(y * 255 / c.height),
                       static_cast<uint8_t>(check ? 210 : 40)};
        };
        const std::string photo = folder_.Path() + "large " + std::to_string(c.width) + ".jpg";
        ASSERT_TRUE(WriteJpeg(photo, c.width, c.height, [&](int x, int y, uint8_t* rgb) {
            const Rgb pixel = colour(x, y);
            rgb[0] = pixel.r;
            rgb[1] = pixel.g;
            rgb[2] = pixel.b;
        }));

        PrintedJobs jobs(kDefaultPrinter);
        const Invocation run = Invoke("swiftpage", {photo});
        EXPECT_EQ(run.result, 0);
        ASSERT_EQ(run.dialogs.size(), 1u) << "the dialog, and no message";
        const std::vector<PrintedJob> printed = jobs.Collect(1);
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0].pages, 1);
        const PageImage& page = printed[0].page;
        ExpectPictureBox(page, kBoxWidth, kBoxHeight);

        // Each device pixel against the photo pixel at its centre: upright
        // (u, v) is the photo's (width - 1 - v, u).
        double difference = 0;
        size_t samples = 0;
        for (int py = 1; py < kBoxHeight - 1; py += 7) {
            for (int px = 1; px < kBoxWidth - 1; px += 7) {
                const int u = px * c.scale + c.scale / 2;
                const int v = c.top + py * c.scale + c.scale / 2;
                const Rgb want = colour(c.width - 1 - v, u);
                const Rgb got = page.At(px, py);
                difference +=
                    std::abs(got.r - want.r) + std::abs(got.g - want.g) + std::abs(got.b - want.b);
                samples += 3;
            }
        }
        EXPECT_LT(difference / static_cast<double>(samples), 10.0);
    }
}

TEST_F(SwiftpageTest, FillsAPrintableAreaSmallerThanTheBox) {
    const std::string exact = QuadrantPhoto("exact.bmp", 400, 600);
    PrintedJobs jobs(kSmallPrinter);
    std::string chosen;
    const Invocation run =
        Invoke("swiftpage", {exact}, std::nullopt, {RobotStep::Run([&](HWND dialog) {
                   chosen = ChoosePrinter(dialog, kSmallPrinter) ? kSmallPrinter : "";
                   return Answer::Ok;
               })});
    ASSERT_EQ(chosen, kSmallPrinter);
    ASSERT_EQ(run.dialogs.size(), 1u);
    const std::vector<PrintedJob> printed = jobs.Collect(1);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_NEAR(printed[0].widthPoints, 252, 1);
    EXPECT_NEAR(printed[0].heightPoints, 360, 1);
    // 3.5 x 5 inches at 300 dpi: 1050 x 1500, all of it the picture.
    const PageImage& page = printed[0].page;
    ASSERT_EQ(page.width, 1050);
    ASSERT_EQ(page.height, 1500);
    EXPECT_TRUE(Near(page.At(2, 2), kRed));
    EXPECT_TRUE(Near(page.At(1047, 2), kGreen));
    EXPECT_TRUE(Near(page.At(2, 1497), kBlue));
    EXPECT_TRUE(Near(page.At(1047, 1497), kYellow));
}

TEST_F(SwiftpageTest, APhotoThatFailsToPrintIsReportedAndTheOthersPrint) {
    const std::string first = QuadrantPhoto("first.bmp", 40, 60);
    const std::string second = QuadrantPhoto("second.bmp", 40, 60);
    const std::string third = QuadrantPhoto("third.bmp", 40, 60);
    PrintedJobs jobs(kDefaultPrinter);
    // The second photo goes after the screening, while the dialog is open.
    const Invocation run =
        Invoke("swiftpage", {first, second, third}, std::nullopt, {RobotStep::Run([&](HWND) {
                   DeleteFileA(second.c_str());
                   return Answer::Ok;
               })});
    ASSERT_EQ(run.dialogs.size(), 2u);
    EXPECT_TRUE(IsPrintDialog(run.dialogs[0]));
    ExpectWarningBox(run.dialogs[1], kPrintFailed);
    const std::vector<PrintedJob> printed = jobs.Collect(2);
    ASSERT_EQ(printed.size(), 2u);
    for (const PrintedJob& job : printed) {
        EXPECT_NE(job.title.find("qx swiftpage"), std::string::npos);
        EXPECT_EQ(job.pages, 1);
    }
}

// ---- stored settings --------------------------------------------------------

TEST_F(SwiftpageTest, StoredPrinterPresetsTheDialogAndCancelPrintsNothing) {
    const std::string photo = QuadrantPhoto("photo.bmp", 40, 60);
    StoreSettings(PrinterDevMode(kSmallPrinter, DMORIENT_PORTRAIT), PrinterDevNames(kSmallPrinter));
    std::string shown;
    PrintedJobs jobs(kSmallPrinter);
    const Invocation run =
        Invoke("swiftpage", {photo}, std::nullopt, {NotePrinter(shown, Answer::Cancel)});
    EXPECT_EQ(shown, kSmallPrinter);
    EXPECT_EQ(run.dialogs.size(), 1u) << "cancelled: no message";
    EXPECT_EQ(jobs.CountNew(), 0u);
}

TEST_F(SwiftpageTest, AStoredPrinterThatIsGoneLeavesTheDialogOnTheDefault) {
    const std::string photo = QuadrantPhoto("photo.bmp", 40, 60);
    std::string gone = PrinterDevMode(kSmallPrinter, DMORIENT_PORTRAIT);
    std::memcpy(gone.data(), "QX_Removed_Printer\0", 19);
    // The stored names still name a printer that exists: they must not be used.
    StoreSettings(gone, PrinterDevNames(kSmallPrinter));
    std::string shown;
    const Invocation run =
        Invoke("swiftpage", {photo}, std::nullopt, {NotePrinter(shown, Answer::Cancel)});
    EXPECT_EQ(shown, kDefaultPrinter);
    EXPECT_EQ(run.dialogs.size(), 1u);

    // Settings too short to hold a printer name, or a name without its NUL.
    for (const std::string& unusable :
         {std::string("QX_Small\0", 9), std::string(CCHDEVICENAME, 'Q')}) {
        StoreSettings(unusable, PrinterDevNames(kSmallPrinter));
        Invoke("swiftpage", {photo}, std::nullopt, {NotePrinter(shown, Answer::Cancel)});
        EXPECT_EQ(shown, kDefaultPrinter) << unusable.size();
    }
}

TEST_F(SwiftpageTest, StoredLandscapeIsWarnedOfOnceAndPrintedPortrait) {
    const std::string photo = QuadrantPhoto("exact.bmp", 400, 600);
    StoreSettings(PrinterDevMode(kDefaultPrinter, DMORIENT_LANDSCAPE),
                  PrinterDevNames(kDefaultPrinter));
    PrintedJobs jobs(kDefaultPrinter);
    const Invocation run = Invoke("swiftpage", {photo, photo});
    ASSERT_EQ(run.dialogs.size(), 2u);
    EXPECT_TRUE(IsPrintDialog(run.dialogs[0]));
    ExpectWarningBox(run.dialogs[1], kOrientationRefused);
    const std::vector<PrintedJob> printed = jobs.Collect(2);
    ASSERT_EQ(printed.size(), 2u);
    for (const PrintedJob& job : printed) {
        EXPECT_NEAR(job.widthPoints, 595, 1) << "portrait";
        EXPECT_NEAR(job.heightPoints, 842, 1) << "portrait";
        ExpectPictureBox(job.page, kBoxWidth, kBoxHeight);
        EXPECT_TRUE(Near(InBox(job.page, kBoxWidth, kBoxHeight, 0.02, 0.02), kRed));
    }
}

TEST_F(SwiftpageTest, LandscapeChosenInTheDialogIsPrintedPortrait) {
    const std::string photo = QuadrantPhoto("exact.bmp", 400, 600);
    PrintedJobs jobs(kDefaultPrinter);
    const Invocation run = Invoke("swiftpage", {photo}, std::nullopt,
                                  {RobotStep::Run([](HWND dialog) {
                                       OpenPrinterProperties(dialog);
                                       return Answer::Ok;
                                   }),
                                   RobotStep::Run(ChooseLandscape)});
    ASSERT_EQ(run.dialogs.size(), 3u) << "the dialog, the driver's sheet, the warning";
    EXPECT_TRUE(IsPrintDialog(run.dialogs[0]));
    ExpectWarningBox(run.dialogs[2], kOrientationRefused);
    const std::vector<PrintedJob> printed = jobs.Collect(1);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_NEAR(printed[0].widthPoints, 595, 1);
    EXPECT_NEAR(printed[0].heightPoints, 842, 1);
    ExpectPictureBox(printed[0].page, kBoxWidth, kBoxHeight);
}

TEST_F(SwiftpageTest, APrinterNameLongerThan31CharactersCannotBeFallenBackTo) {
    const std::string photo = QuadrantPhoto("exact.bmp", 400, 600);
    // What the host stores holds the name cut to 31 characters.
    StoreSettings(PrinterDevMode(kLongPrinter, DMORIENT_PORTRAIT), PrinterDevNames(kLongPrinter));
    std::string shown;
    PrintedJobs longJobs(kLongPrinter);
    PrintedJobs defaultJobs(kDefaultPrinter);
    const Invocation run = Invoke("swiftpage", {photo}, std::nullopt,
                                  {RobotStep::Run([&](HWND dialog) {
                                       shown = SelectedPrinter(dialog);
                                       if (ChoosePrinter(dialog, kLongPrinter)) {
                                           OpenPrinterProperties(dialog);
                                       }
                                       return Answer::Ok;
                                   }),
                                   RobotStep::Run(ChooseLandscape)});
    EXPECT_EQ(shown, kDefaultPrinter) << "the cut name opens nothing";
    ASSERT_EQ(run.dialogs.size(), 4u);
    ExpectWarningBox(run.dialogs[2], kOrientationRefused);
    ExpectWarningBox(run.dialogs[3], kPrintFailed);
    EXPECT_EQ(longJobs.CountNew(), 0u);
    EXPECT_EQ(defaultJobs.CountNew(), 0u);
}

}  // namespace
}  // namespace qx::test
