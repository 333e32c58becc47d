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

PageLayout LayoutUpright(int32_t width, int32_t height, const PrinterGeometry& printer,
                         uint32_t reduction) {
    const double w = width;
    const double h = height;
    const double boxW = printer.dpiX * 4.0;
    const double boxH = printer.dpiY * 6.0;
    // The box as it lies on the photo: one photo pixel for each device pixel
    // of the photo at its own size, fewer on a reduced one.
    const double scale = reduction > 1 ? 1.0 / reduction : 1.0;
    const double photoBoxW = boxW * scale;
    const double photoBoxH = boxH * scale;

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
        const int32_t boxLeft = Trunc((w - photoBoxW) * 0.5);
        layout.photoBox = {boxLeft, 0, Trunc(boxLeft + photoBoxW), Trunc(photoBoxH)};
    } else {
        const int32_t top = Trunc((h - w * 1.5) * 0.5);
        layout.source = {0, top, width, Trunc(w * 1.5 + top)};
        const int32_t boxTop = Trunc((h - photoBoxH) * 0.5);
        layout.photoBox = {0, boxTop, Trunc(photoBoxW), Trunc(boxTop + photoBoxH)};
    }
    return layout;
}

PageLayout LayoutAsLoaded(int32_t width, int32_t height, const PrinterGeometry& printer,
                          uint32_t reduction) {
    if (NeedsTurn(width, height)) return LayoutUpright(height, width, printer, reduction);
    return LayoutUpright(width, height, printer, reduction);
}

bool TurnsForPage(ImgBitmapBase& bitmap, uint32_t reduction) {
    bool turn = NeedsTurn(bitmap.GetWidth(), bitmap.GetHeight());
    if (reduction > 1) {
        // Sides rounded up can make a photo a pixel wider than tall square:
        // the file's own size decides, as it does for the photo loaded whole.
        ImgFileInfo info{};
        if (bitmap.File().GetInfo(&info, 1, nullptr) == kImgSuccess) {
            turn = NeedsTurn(info.width, info.height);
        }
    }
    return turn;
}

void SetPaintFromLayout(ImgBitmapBase& bitmap, const PageLayout& layout) {
    bitmap.SetPaintDestination(layout.page);
    bitmap.SetPaintDestinationClip(layout.page);
    bitmap.SetPaintSource(layout.photoBox);
    bitmap.SetPaintSourceClip(layout.photoBox);
}

PageLayout LayoutPhotoPage(ImgBitmapBase& bitmap, const PrinterGeometry& printer,
                           uint32_t reduction) {
    if (TurnsForPage(bitmap, reduction)) {
        // A quarter counter-clockwise: the photo's top comes to the left edge.
        bitmap.Rotate(27000, 1, 0);
    }
    const PageLayout layout =
        LayoutUpright(bitmap.GetWidth(), bitmap.GetHeight(), printer, reduction);
    SetPaintFromLayout(bitmap, layout);
    return layout;
}

}  // namespace qx::swiftpage
