// How much smaller a photo may be loaded for its page. A photo far larger
// than its 4 x 6 inch box is loaded reduced by 2, 4 or 8, the largest factor
// whose crop still has at least as many pixels as the page rectangle has
// device pixels in each direction: the printer gets no less detail than it
// can print, and a photo of hundreds of megapixels never exists whole in
// memory. A photo whose crop is less than twice the page loads whole, as it
// always did.
#pragma once

#include <cstdint>

#include "imaging.h"
#include "page_layout.h"

namespace qx::swiftpage {

// The factor (1, 2, 4 or 8) for a photo of width x height as the file holds
// it (before any turn). A reduced side is the side / factor rounded up, as
// the toolkit reduces it.
uint32_t PageReduction(int32_t width, int32_t height, const PrinterGeometry& printer);

// True when a photo loaded reduced still has a crop of 1.5 times the page's
// device pixels or more each way (an 11648 x 8736 photo at a quarter: 1941 x
// 2912 for 1200 x 1800). Less than that (a 4000 x 3000 photo at a half,
// 1333 x 2000) goes to the printer as it is.
bool CropWellAbovePage(const PageLayout& layout, uint32_t reduction);

// When the crop is well above the page, replaces the bitmap with its crop
// averaged down to the page's size and makes the whole of it the layout's
// source, so that the driver carries no more than the page needs. The page
// stays where it was. Left as it is when the toolkit cannot make it.
void ScaleCropToPage(ImgBitmapBase& bitmap, PageLayout& layout, uint32_t reduction);

// The layout of the bitmap's page, the bitmap made ready for it: turned
// upright and its crop scaled as LayoutPhotoPage and ScaleCropToPage do.
// A photo to be turned and scaled is scaled first, so that the turn moves
// the page's pixels rather than the whole reduced photo's (the rounding of
// the average may then differ by one level).
PageLayout LayoutScaledPhotoPage(ImgBitmapBase& bitmap, const PrinterGeometry& printer,
                                 uint32_t reduction);

// Loads the photo for its page: its size from the file's headers, then the
// load with the reduction that size allows, which goes into `reduction` for
// the layout. The toolkit's result.
int LoadPhotoForPage(ImgBitmapBase& bitmap, const char* path, const PrinterGeometry& printer,
                     uint32_t& reduction);

}  // namespace qx::swiftpage
