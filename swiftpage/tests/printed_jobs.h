// The print tests' view of what reached the printers: each CUPS PDF printer
// writes a job as a PDF file into a folder of its own, which a Windows test
// reads through Wine's Z: drive. A job's PDF is read on the Linux side
// (pdfinfo, pdftoppm at 300 dpi) and read back here. Every wait is bounded.
#pragma once

#include <windows.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace qx::test {

struct Rgb {
    uint8_t r, g, b;
};

// A rendered page: 300 dpi, so one pixel is one device pixel of the printer.
struct PageImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    Rgb At(int x, int y) const {
        const size_t at = (static_cast<size_t>(y) * width + x) * 3;
        return {rgb[at], rgb[at + 1], rgb[at + 2]};
    }
};

struct PrintedJob {
    std::string pdf;    // its Windows path
    std::string title;  // as pdfinfo reports it
    int pages = 0;
    double widthPoints = 0, heightPoints = 0;
    PageImage page;  // the first page
};

class PrintedJobs {
  public:
    // Notes the jobs the printer has already printed; only later ones count.
    explicit PrintedJobs(std::string printer);

    // The jobs printed since, once `count` of them are complete (bounded), in
    // the order of their job numbers. Fails the test on a timeout.
    std::vector<PrintedJob> Collect(size_t count, DWORD milliseconds = 90000);
    // How many jobs have been printed since (complete or not), right now.
    size_t CountNew() const;

  private:
    std::vector<std::string> NewFiles() const;
    std::string folder_;
    std::set<std::string> before_;
};

// Colour checks with room for JPEG and PDF rendering.
bool Near(Rgb pixel, Rgb expected, int tolerance = 40);
bool IsWhite(Rgb pixel);

}  // namespace qx::test
