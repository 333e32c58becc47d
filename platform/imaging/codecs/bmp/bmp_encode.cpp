/*
 * Writes a picture as an uncompressed Windows bitmap. PlanFor first sets, from the pixel layout
 * and depth, the compression field, the masks, the palette, whether colour bytes go blue first,
 * and whether the 124-byte header is needed. Encode then works out every offset and the total size
 * up front. It writes the file header, the info header, then masks or the palette, then the rows
 * bottom-up, each padded to four bytes, and the profile data last. It succeeds only if the bytes
 * written match the size it announced.
 */
#include <cmath>
#include <limits>

#include "codecs/bmp/bmp_decode.h"
#include "codecs/bmp/bmp_layout.h"

namespace qx::img::bmp {
namespace {

// 72 dpi gives 72 / 0.0254 ≈ 2834.6, rounded to 2835; NaN, zero, negative values and values above
// a million are written as 0.
uint32_t PixelsPerMetre(double dpi) {
    if (!(dpi > 0) || dpi > 1e6) return 0;
    return static_cast<uint32_t>(std::lround(dpi / 0.0254));
}

// What a picture becomes in the file.
struct Plan {
    uint32_t compression = kRgb;
    ChannelMasks masks;
    bool largeHeader = false;  // the 124-byte header: alpha mask or colour profile
    std::vector<PaletteEntry> palette;
    bool swapRedBlue = false;  // colour samples are stored blue first
};

bool PlanFor(const Picture& picture, Plan& plan) {
    const unsigned bits = picture.bitsPerPixel;
    switch (picture.layout) {
        case PixelLayout::Indexed:
            // Without a table a reader would take the pixels for one.
            if (bits != 1 && bits != 4 && bits != 8) return false;
            // The palette must be non-empty and hold at most 2^bits entries, for example at most
            // 16 for 4 bits.
            if (picture.palette.empty() || picture.palette.size() > (size_t{1} << bits)) {
                return false;
            }
            plan.palette = picture.palette;
            break;
        case PixelLayout::Grey:
            if (bits != 1 && bits != 4 && bits != 8) return false;
            for (unsigned i = 0, levels = 1u << bits; i < levels; ++i) {
                // An even ramp from black to white: with 4 bits there are 16 levels, and entry i
                // is i * 255 / 15 = 17 * i, so 0, 17, …, 255; with 1 bit the entries are 0 and
                // 255.
                const auto v = static_cast<uint8_t>(i * 255 / (levels - 1));
                plan.palette.push_back(PaletteEntry{v, v, v, 255});
            }
            break;
        case PixelLayout::Rgb:
            if (bits != 24) return false;
            plan.swapRedBlue = true;
            break;
        case PixelLayout::Rgba:
            // Stored blue, green, red, alpha: the layout readers know best.
            if (bits != 32) return false;
            plan.compression = kBitFields;
            plan.masks = ChannelMasks{0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
            plan.swapRedBlue = true;
            break;
        case PixelLayout::Masked:
            if (bits != 16 && bits != 32) return false;
            // Default masks need no bit-fields entry, so compression stays kRgb and no masks are
            // written.
            if (picture.masks != DefaultMasks(bits)) {
                plan.compression = kBitFields;
                plan.masks = picture.masks;
            }
            break;
        case PixelLayout::GreyAlpha:
            // Grey with alpha has no bitmap form.
            return false;
    }
    plan.largeHeader = plan.masks.alpha != 0 || !picture.iccProfile.empty();
    return true;
}

}  // namespace

bool Encode(const Picture& picture, std::vector<uint8_t>& out, const ColourSpace* colourSpace) {
    if (picture.width == 0 || picture.height == 0 || picture.pixels.size() < picture.PixelBytes() ||
        picture.width > uint32_t{std::numeric_limits<int32_t>::max()} ||
        picture.height > uint32_t{std::numeric_limits<int32_t>::max()}) {
        return false;
    }
    Plan plan;
    if (!PlanFor(picture, plan)) return false;
    // The picture's own profile, else the colour space the source stated
    // (an embedded one it no longer holds counts as sRGB).
    ColourSpace space;
    if (picture.iccProfile.empty() && colourSpace != nullptr &&
        colourSpace->type != kProfileEmbedded) {
        space = *colourSpace;
    } else if (!picture.iccProfile.empty()) {
        // A picture with its own profile is always marked embedded; only the rendering intent
        // comes from the source's colour space.
        space.type = kProfileEmbedded;
        if (colourSpace != nullptr) space.intent = colourSpace->intent;
    }
    // Any source colour space forces the 124-byte header, even with no profile, so the colour
    // space can be stated again.
    if (colourSpace != nullptr) plan.largeHeader = true;
    // A linked profile stores its name where an embedded one stores its data, after the pixels.
    const std::span<const uint8_t> profileData = space.type == kProfileLinked
                                                     ? std::span<const uint8_t>(space.linkedName)
                                                     : std::span<const uint8_t>(picture.iccProfile);

    const uint32_t headerSize = plan.largeHeader ? kV5HeaderSize : kInfoHeaderSize;
    const bool masksAfterHeader = plan.compression == kBitFields && !plan.largeHeader;
    // For example, an 8-bit palette of 256 entries takes 1024 bytes, and 16-bit bit-fields under
    // the small header add three 4-byte masks, 12 bytes.
    const uint64_t tableBytes = plan.palette.size() * 4 + (masksAfterHeader ? 12 : 0);
    const uint64_t pixelOffset = kFileHeaderSize + headerSize + tableBytes;
    // Rows are padded to whole 32-bit words: a width of 3 at 24 bits is 72 bits, (72 + 31) / 32 =
    // 3 words, so 12 bytes for 9 bytes of pixels.
    const uint64_t fileStride = ((uint64_t{picture.width} * picture.bitsPerPixel + 31) / 32) * 4;
    const uint64_t imageBytes = fileStride * picture.height;
    const uint64_t profileOffset = pixelOffset + imageBytes;
    const uint64_t fileSize = profileOffset + profileData.size();
    // Every size and offset field in the file is 32 bits, so larger files are refused before
    // anything is written.
    if (fileSize > std::numeric_limits<uint32_t>::max()) return false;

    out.clear();
    out.reserve(static_cast<size_t>(fileSize));
    out.push_back('B');
    out.push_back('M');
    PutLe32(out, static_cast<uint32_t>(fileSize));
    PutLe32(out, 0);
    PutLe32(out, static_cast<uint32_t>(pixelOffset));

    PutLe32(out, headerSize);
    PutLe32(out, picture.width);
    // A positive height means the rows are stored bottom-up, which is why the row loop starts from
    // the picture's last row.
    PutLe32(out, picture.height);  // bottom-up
    PutLe16(out, 1);
    PutLe16(out, picture.bitsPerPixel);
    PutLe32(out, plan.compression);
    PutLe32(out, static_cast<uint32_t>(imageBytes));
    PutLe32(out, PixelsPerMetre(picture.dpiX));
    PutLe32(out, PixelsPerMetre(picture.dpiY));
    // A palette of exactly 2^bits entries is recorded as 0 colours used; a shorter one is recorded
    // by its count.
    const bool fullTable = plan.palette.size() == (size_t{1} << picture.bitsPerPixel);
    PutLe32(out, fullTable ? 0 : static_cast<uint32_t>(plan.palette.size()));
    PutLe32(out, 0);
    if (plan.largeHeader) {
        PutLe32(out, plan.masks.red);
        PutLe32(out, plan.masks.green);
        PutLe32(out, plan.masks.blue);
        PutLe32(out, plan.masks.alpha);
        PutLe32(out, space.type);
        out.insert(out.end(), space.endpointsAndGamma.begin(), space.endpointsAndGamma.end());
        PutLe32(out, space.intent);
        const bool profile = !profileData.empty();
        // The profile offset counts from the start of the info header, not from the start of the
        // file, hence the file header's size is subtracted.
        PutLe32(out, profile ? static_cast<uint32_t>(profileOffset - kFileHeaderSize) : 0);
        PutLe32(out, static_cast<uint32_t>(profileData.size()));
        PutLe32(out, 0);
    } else if (masksAfterHeader) {
        PutLe32(out, plan.masks.red);
        PutLe32(out, plan.masks.green);
        PutLe32(out, plan.masks.blue);
    }
    for (const PaletteEntry& e : plan.palette) {
        out.push_back(e.blue);
        out.push_back(e.green);
        out.push_back(e.red);
        out.push_back(0);
    }

    const size_t stride = picture.Stride();
    // fileStride is never smaller than the picture's stride here; in the 3-pixel 24-bit example,
    // 12 - 9 leaves 3 zero bytes per row.
    const size_t padding = static_cast<size_t>(fileStride) - stride;
    for (uint32_t i = 0; i < picture.height; ++i) {
        const uint8_t* row = picture.pixels.data() + (picture.height - 1 - i) * stride;
        if (plan.swapRedBlue) {
            const size_t bytes = picture.bitsPerPixel / 8;
            // Writes each pixel's bytes in reverse order, the third byte first, so red, green,
            // blue becomes blue, green, red; a fourth alpha byte keeps its place last.
            for (const uint8_t* p = row; p != row + stride; p += bytes) {
                out.push_back(p[2]);
                out.push_back(p[1]);
                out.push_back(p[0]);
                if (bytes == 4) out.push_back(p[3]);
            }
        } else {
            out.insert(out.end(), row, row + stride);
        }
        out.insert(out.end(), padding, 0);
    }
    out.insert(out.end(), profileData.begin(), profileData.end());
    // Checks that the announced file size matches what was actually written.
    return out.size() == fileSize;
}

}  // namespace qx::img::bmp
