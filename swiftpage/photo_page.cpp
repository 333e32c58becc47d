#include "photo_page.h"

#include <string>

#include "device_context.h"
#include "global_block.h"
#include "module_instance.h"
#include "module_resources.h"
#include "page_reduction.h"
#include "photo_list.h"

namespace qx::swiftpage {
namespace {

static_assert(sizeof(BITMAPINFOHEADER) == 40);
#if !defined(_WIN64)
static_assert(sizeof(DOCINFOA) == 20, "the job's document record as a 32-bit program passes it");
#endif

// A GDI object deleted when it goes.
class GdiObject {
  public:
    explicit GdiObject(HGDIOBJ object) : object_(object) {}
    ~GdiObject() {
        if (object_ != nullptr) DeleteObject(object_);
    }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    HGDIOBJ Get() const { return object_; }

  private:
    HGDIOBJ object_;
};

// The object a device context had selected before, put back when this goes.
class Selection {
  public:
    Selection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~Selection() {
        if (previous_ != nullptr && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
    }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

  private:
    HDC dc_;
    HGDIOBJ previous_;
};

// The mapping mode MM_TEXT while this lives, the previous one after.
class TextMapping {
  public:
    explicit TextMapping(HDC dc) : dc_(dc), previous_(SetMapMode(dc, MM_TEXT)) {}
    ~TextMapping() {
        if (previous_ != 0) SetMapMode(dc_, previous_);
    }
    TextMapping(const TextMapping&) = delete;
    TextMapping& operator=(const TextMapping&) = delete;

  private:
    HDC dc_;
    int previous_;
};

// A device-dependent bitmap of the printer made from the toolkit's packed
// bitmap; null when the block is missing or smaller than its header says.
HBITMAP DeviceBitmap(HDC printer, HGLOBAL packed) {
    GlobalLockGuard lock(packed);
    auto* bytes = static_cast<const BYTE*>(lock.Address());
    if (bytes == nullptr || lock.Size() < sizeof(BITMAPINFOHEADER)) return nullptr;
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(bytes);
    const SIZE_T colours = header->biBitCount <= 8 ? SIZE_T{1} << header->biBitCount : 0;
    const SIZE_T offset = sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD);
    if (header->biWidth <= 0 || header->biHeight == 0 || lock.Size() < offset) return nullptr;
    const uint64_t stride =
        (uint64_t{static_cast<uint32_t>(header->biWidth)} * header->biBitCount + 31) / 32 * 4;
    const int64_t height = header->biHeight;
    const uint64_t rows = static_cast<uint64_t>(height < 0 ? -height : height);
    if (stride == 0 || (lock.Size() - offset) / stride < rows) return nullptr;
    return CreateDIBitmap(printer, header, CBM_INIT, bytes + offset,
                          reinterpret_cast<const BITMAPINFO*>(bytes), DIB_RGB_COLORS);
}

HBITMAP DeviceBitmapOf(HDC printer, ImgBitmapBase& bitmap) {
    GlobalBlock packed(static_cast<HGLOBAL>(bitmap.ExportDibGlobal()));
    return packed ? DeviceBitmap(printer, packed.Get()) : nullptr;
}

}  // namespace

bool DrawPhoto(HDC printer, ImgBitmapBase& bitmap, const ImgRect& source, const ImgRect& page,
               const DeviceCaps& caps) {
    if (caps.Get(printer, BITSPIXEL) == 1 && bitmap.MakeMonochrome(0, 0) != kImgSuccess) {
        return false;
    }
    GdiObject device(DeviceBitmapOf(printer, bitmap));
    if (device.Get() == nullptr) return false;

    TextMapping mapping(printer);
    OwnedDC memory(CreateCompatibleDC(printer));
    if (memory.Get() == nullptr) return false;
    // The selection goes before the memory device context does.
    Selection selected(memory.Get(), device.Get());
    return StretchBlt(printer, page.left, page.top, page.right - page.left, page.bottom - page.top,
                      memory.Get(), source.left, source.top, source.right - source.left,
                      source.bottom - source.top, SRCCOPY) != FALSE;
}

bool PrintPhotoPage(HDC printer, int32_t index, const DeviceCaps& caps, const PhotoDrawer& draw) {
    const PrinterGeometry geometry{caps.Get(printer, LOGPIXELSX), caps.Get(printer, LOGPIXELSY),
                                   caps.Get(printer, HORZRES), caps.Get(printer, VERTRES)};
    ImgBitmap bitmap;
    uint32_t reduction = 1;
    if (LoadPhotoForPage(bitmap, ModulePhotoList().Path(index), geometry, reduction) !=
        kImgSuccess) {
        return false;
    }
    const PageLayout layout = LayoutPhotoPage(bitmap, geometry, reduction);

    const std::string name = LoadModuleString(QX_IDS_DOCUMENT_NAME, 1024);
    DOCINFOA job = {};
    job.cbSize = sizeof job;
    job.lpszDocName = name.c_str();
    if (StartDocA(printer, &job) <= 0) return false;
    StartPage(printer);
    const bool drawn = draw ? draw(printer, bitmap, layout.source, layout.page)
                            : DrawPhoto(printer, bitmap, layout.source, layout.page, caps);
    // A page without its picture would still take a sheet of photo paper:
    // the job is cancelled instead, and the caller warns about the photo.
    if (!drawn || EndPage(printer) < 0) {
        AbortDoc(printer);
        return false;
    }
    EndDoc(printer);
    return true;
}

}  // namespace qx::swiftpage
