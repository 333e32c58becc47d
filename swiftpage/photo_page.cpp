#include "photo_page.h"

#include <memory>
#include <string>

#include "device_context.h"
#include "global_block.h"
#include "module_instance.h"
#include "module_resources.h"
#include "page_reduction.h"
#include "photo_list.h"
#include "screened_pictures.h"

namespace qx::swiftpage {
namespace {

static_assert(sizeof(BITMAPINFOHEADER) == 40);
#if !defined(_WIN64)
static_assert(sizeof(DOCINFOA) == 20, "the job's document record as a 32-bit program passes it");
#endif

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

DevicePicture::DevicePicture(HDC printer, ImgBitmapBase& bitmap, const DeviceCaps& caps) {
    if (caps.Get(printer, BITSPIXEL) == 1 && bitmap.MakeMonochrome(0, 0) != kImgSuccess) return;
    device_ = DeviceBitmapOf(printer, bitmap);
    if (device_ == nullptr) return;
    memory_.Reset(CreateCompatibleDC(printer));
    if (memory_.Get() == nullptr) return;
    replaced_ = SelectObject(memory_.Get(), device_);
    if (replaced_ == nullptr || replaced_ == HGDI_ERROR) replaced_ = nullptr;
}

// The replaced object goes back before the memory device context goes, the
// bitmap last.
DevicePicture::~DevicePicture() {
    if (replaced_ != nullptr) SelectObject(memory_.Get(), replaced_);
    memory_.Reset();
    if (device_ != nullptr) DeleteObject(device_);
}

bool DevicePicture::Draw(HDC printer, const ImgRect& source, const ImgRect& page) const {
    if (!Ready()) return false;
    TextMapping mapping(printer);
    return StretchBlt(printer, page.left, page.top, page.right - page.left, page.bottom - page.top,
                      memory_.Get(), source.left, source.top, source.right - source.left,
                      source.bottom - source.top, SRCCOPY) != FALSE;
}

bool DrawPhoto(HDC printer, ImgBitmapBase& bitmap, const ImgRect& source, const ImgRect& page,
               const DeviceCaps& caps) {
    const DevicePicture picture(printer, bitmap, caps);
    return picture.Draw(printer, source, page);
}

bool PrintPhotoPage(HDC printer, int32_t index, const DeviceCaps& caps, const PhotoHook& loaded) {
    const PrinterGeometry geometry{caps.Get(printer, LOGPIXELSX), caps.Get(printer, LOGPIXELSY),
                                   caps.Get(printer, HORZRES), caps.Get(printer, VERTRES)};
    const char* path = ModulePhotoList().Path(index);
    uint32_t reduction = 1;
    // The picture the screening kept for this page, or the photo loaded now.
    std::unique_ptr<ImgBitmapBase> kept = ModuleScreenedPictures().Take(path, geometry, reduction);
    ImgBitmap loadedNow;
    if (kept == nullptr && LoadPhotoForPage(loadedNow, path, geometry, reduction) != kImgSuccess) {
        return false;
    }
    ImgBitmapBase& bitmap = kept != nullptr ? *kept : loadedNow;
    const PageLayout layout = LayoutScaledPhotoPage(bitmap, geometry, reduction);
    if (loaded) loaded(bitmap);

    // The picture is made ready for the printer before its job starts: one
    // that cannot be made (too little memory, a failed monochrome step) costs
    // no sheet of photo paper.
    const DevicePicture picture(printer, bitmap, caps);
    if (!picture.Ready()) return false;
    bitmap.Free();  // the printer's bitmap holds the picture now

    const std::string name = LoadModuleString(QX_IDS_DOCUMENT_NAME, 1024);
    DOCINFOA job = {};
    job.cbSize = sizeof job;
    job.lpszDocName = name.c_str();
    if (StartDocA(printer, &job) <= 0) return false;
    StartPage(printer);
    // A page whose picture still fails to go onto it is cancelled with its
    // job rather than sent as a blank sheet.
    if (!picture.Draw(printer, layout.source, layout.page) || EndPage(printer) < 0) {
        AbortDoc(printer);
        return false;
    }
    EndDoc(printer);
    return true;
}

}  // namespace qx::swiftpage
