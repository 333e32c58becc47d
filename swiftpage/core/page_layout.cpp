#include "page_layout.h"

#include <cmath>
#include <limits>

namespace qx::swiftpage {
namespace {

// The double nearest to 2/3: the crop keeps two thirds of the height.
constexpr double kTwoThirds = 0.6666666666666666;

// Truncation toward zero. Values beyond int32 (only absurd resolutions reach
// them) stop at its ends instead of being undefined.
int32_t Trunc(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

}  // namespace

PageLayout LayoutUpright(int32_t width, int32_t height, const PrinterGeometry& printer) {
    const double w = width;
    const double h = height;
    const double boxW = printer.dpiX * 4.0;
    const double boxH = printer.dpiY * 6.0;

    PageLayout layout{};
    if (printer.vertRes >= boxH && printer.horzRes >= boxW) {
        layout.page = {0, 0, Trunc(boxW), Trunc(boxH)};
    } else {
        // A page whose printable area is smaller than the box: the picture
        // fills it, whatever its shape.
        layout.page = {0, 0, printer.horzRes, printer.vertRes};
    }

    const double ratio = h / w;
    if (ratio <= 1.5) {
        const int32_t left = Trunc((w - h * kTwoThirds) * 0.5);
        layout.source = {left, 0, Trunc(h * kTwoThirds + left), height};
        const int32_t boxLeft = Trunc((w - boxW) * 0.5);
        layout.photoBox = {boxLeft, 0, Trunc(boxLeft + boxW), Trunc(boxH)};
    } else {
        const int32_t top = Trunc((h - w * 1.5) * 0.5);
        layout.source = {0, top, width, Trunc(w * 1.5 + top)};
        const int32_t boxTop = Trunc((h - boxH) * 0.5);
        layout.photoBox = {0, boxTop, Trunc(boxW), Trunc(boxTop + boxH)};
    }
    return layout;
}

PageLayout LayoutAsLoaded(int32_t width, int32_t height, const PrinterGeometry& printer) {
    if (NeedsTurn(width, height)) return LayoutUpright(height, width, printer);
    return LayoutUpright(width, height, printer);
}

PageLayout LayoutPhotoPage(ImgBitmapBase& bitmap, const PrinterGeometry& printer) {
    if (NeedsTurn(bitmap.GetWidth(), bitmap.GetHeight())) {
        // A quarter counter-clockwise: the photo's top comes to the left edge.
        bitmap.Rotate(27000, 1, 0);
    }
    const PageLayout layout = LayoutUpright(bitmap.GetWidth(), bitmap.GetHeight(), printer);
    bitmap.SetPaintDestination(layout.page);
    bitmap.SetPaintDestinationClip(layout.page);
    bitmap.SetPaintSource(layout.photoBox);
    bitmap.SetPaintSourceClip(layout.photoBox);
    return layout;
}

}  // namespace qx::swiftpage
