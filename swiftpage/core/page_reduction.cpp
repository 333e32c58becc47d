#include "page_reduction.h"

namespace qx::swiftpage {

namespace {

int32_t Reduced(int32_t side, uint32_t factor) {
    return static_cast<int32_t>((int64_t{side} + factor - 1) / factor);
}

bool CropCoversPage(const PageLayout& layout) {
    return layout.source.right - layout.source.left >= layout.page.right - layout.page.left &&
           layout.source.bottom - layout.source.top >= layout.page.bottom - layout.page.top;
}

}  // namespace

uint32_t PageReduction(int32_t width, int32_t height, const PrinterGeometry& printer) {
    if (width <= 0 || height <= 0) return 1;
    for (const uint32_t factor : {8u, 4u, 2u}) {
        const PageLayout layout =
            LayoutAsLoaded(Reduced(width, factor), Reduced(height, factor), printer);
        if (CropCoversPage(layout)) return factor;
    }
    return 1;
}

bool CropWellAbovePage(const PageLayout& layout, uint32_t reduction) {
    const int64_t pageW = layout.page.right - layout.page.left;
    const int64_t pageH = layout.page.bottom - layout.page.top;
    const int64_t cropW = layout.source.right - layout.source.left;
    const int64_t cropH = layout.source.bottom - layout.source.top;
    return reduction > 1 && pageW > 0 && pageH > 0 && cropW * 2 >= pageW * 3 &&
           cropH * 2 >= pageH * 3;
}

void ScaleCropToPage(ImgBitmapBase& bitmap, PageLayout& layout, uint32_t reduction) {
    if (!CropWellAbovePage(layout, reduction)) return;
    const int32_t width = layout.page.right - layout.page.left;
    const int32_t height = layout.page.bottom - layout.page.top;
    if (bitmap.ScaleDownPart(layout.source, width, height) != kImgSuccess) return;
    layout.source = {0, 0, width, height};
}

PageLayout LayoutScaledPhotoPage(ImgBitmapBase& bitmap, const PrinterGeometry& printer,
                                 uint32_t reduction) {
    if (reduction > 1 && TurnsForPage(bitmap, reduction)) {
        const int32_t width = bitmap.GetWidth();
        PageLayout layout = LayoutUpright(bitmap.GetHeight(), width, printer, reduction);
        if (CropWellAbovePage(layout, reduction)) {
            // The crop as it lies before the quarter counter-clockwise turn
            // (turned x is y, turned y is width - 1 - x), averaged down to
            // the page on its side, then turned.
            const ImgRect& crop = layout.source;
            const ImgRect unturned{width - crop.bottom, crop.left, width - crop.top, crop.right};
            const int32_t pageWidth = layout.page.right - layout.page.left;
            const int32_t pageHeight = layout.page.bottom - layout.page.top;
            if (bitmap.ScaleDownPart(unturned, pageHeight, pageWidth) == kImgSuccess &&
                bitmap.Rotate(27000, 1, 0) == kImgSuccess) {
                SetPaintFromLayout(bitmap, layout);
                layout.source = {0, 0, pageWidth, pageHeight};
                return layout;
            }
            // Should the turn fail, the page on its side is laid out below
            // like any photo: turned, and already no larger than its page.
        }
    }
    PageLayout layout = LayoutPhotoPage(bitmap, printer, reduction);
    ScaleCropToPage(bitmap, layout, reduction);
    return layout;
}

int LoadPhotoForPage(ImgBitmapBase& bitmap, const char* path, const PrinterGeometry& printer,
                     uint32_t& reduction) {
    reduction = 1;
    {
        // Without the size the photo loads whole, and the load says what is
        // wrong. The file object's bytes go before the load reads them again.
        ImgFile file;
        ImgFileInfo info{};
        if (file.SetFileName(path) == kImgSuccess &&
            file.GetInfo(&info, 1, nullptr) == kImgSuccess) {
            reduction = PageReduction(info.width, info.height, printer);
        }
    }
    ImgLoadOptions options;
    options.reduction = reduction;
    return bitmap.Load(path, 0, 4, reduction > 1 ? &options : nullptr);
}

}  // namespace qx::swiftpage
