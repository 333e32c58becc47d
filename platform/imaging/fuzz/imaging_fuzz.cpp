// libFuzzer target over the codec layer: whatever codec takes the bytes reads
// its facts, decodes them (first lazily, then with pixels), reads the ten
// comment slots the rotate command carries and, when it saves the format,
// saves the picture and reads the save back; last, it loads the picture
// reduced. Only the codec interface and the reductions are used.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "codec.h"
#include "codecs/jpeg/jpeg_reduced_decode.h"
#include "format_codes.h"
#include "quarter_turn.h"
#include "reduce_picture.h"
#include "resample_picture.h"

namespace {

using namespace qx::img;

constexpr int kCarriedSlots[] = {3, 5, 6, 22, 35, 162, 32, 34, 33, 30};

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "imaging_fuzz: %s\n", what);
        std::abort();
    }
}

unsigned ChannelsOf(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::GreyAlpha:
            return 2;
        case PixelLayout::Rgb:
            return 3;
        case PixelLayout::Rgba:
            return 4;
        default:
            return 1;
    }
}

// What every decoded picture promises the rest of the toolkit.
void CheckPicture(const Picture& picture, bool withPixels) {
    Require(picture.width > 0 && picture.height > 0, "a decoded picture has no size");
    Require(uint64_t{picture.width} * picture.height <= kMaxPixels, "a picture over kMaxPixels");
    Require(picture.bitsPerPixel > 0 && picture.bitsPerPixel % ChannelsOf(picture.layout) == 0,
            "bits per pixel do not fit the layout");
    if (withPixels || !picture.pixels.empty()) {
        Require(picture.pixels.size() == picture.PixelBytes(), "pixel bytes do not match the size");
    }
}

// The format code a save of this file is asked for: the file's own, or for
// any TIFF, uncompressed TIFF.
int SaveCodeFor(int formatCode) {
    if (formatCode >= kFormatTiff && formatCode <= kFormatTiffOther) return kFormatTiff;
    return formatCode;
}

bool IsLossless(int formatCode) {
    return formatCode == kFormatPng || formatCode == kFormatTiff || formatCode == kFormatBmp;
}

// Saves the picture (turned clockwise by turns since the load, as a bitmap
// holds it) from its source file and loads the save again.
void RoundTrip(const Codec& codec, Bytes file, const FileFacts& facts, const Picture& picture,
               int turns) {
    const int code = SaveCodeFor(facts.formatCode);
    if (!codec.Saves(code)) return;
    const auto bytes = std::make_shared<const std::vector<uint8_t>>(file.begin(), file.end());
    const SourceFile source{facts.formatCode, bytes};
    const CommentSet comments{};
    SaveRequest request;
    request.formatCode = code;
    request.quality = 2;
    request.comments = &comments;
    request.source = &source;
    request.quarterTurnsSinceLoad = turns;
    std::vector<uint8_t> saved;
    const bool encoded = codec.Encode(picture, request, saved);
    // A picture PNG or TIFF decoded is one it can write again.
    if (code == kFormatPng || code == kFormatTiff)
        Require(encoded, "a decoded picture did not save");
    if (!encoded) return;
    const Bytes savedFile(saved.data(), saved.size());
    Require(CodecForFile(savedFile) == &codec, "a save is not recognised by its own codec");
    Picture again;
    Require(codec.Decode(savedFile, again, true), "a save does not load again");
    CheckPicture(again, true);
    Require(again.width == picture.width && again.height == picture.height,
            "a save changed the picture's size");
    if (IsLossless(code)) {
        Require(again.layout == picture.layout && again.bitsPerPixel == picture.bitsPerPixel,
                "a lossless save changed the layout");
        Require(again.pixels == picture.pixels, "a lossless save changed the pixels");
        Require(again.palette == picture.palette, "a lossless save changed the palette");
        Require(again.iccProfile == picture.iccProfile, "a save lost the colour profile");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes file(data, size);
    const Codec* codec = CodecForFile(file);
    if (!codec) return 0;
    FileFacts facts;
    const bool hasFacts = codec->ReadFacts(file, facts);
    for (const int slot : kCarriedSlots) {
        if (const auto value = codec->ReadComment(file, slot)) {
            Require(value->size() < (size_t{1} << 24), "an absurd comment");
        }
    }
    Picture lazy;
    if (!codec->Decode(file, lazy, false)) return 0;
    CheckPicture(lazy, false);
    Require(hasFacts, "a file that loads has no facts");
    Require(facts.width == lazy.width && facts.height == lazy.height,
            "the facts and the load disagree on the size");
    Picture picture = lazy;
    if (!picture.HasPixels()) {
        Require(codec->Decode(file, picture, true), "pixels promised by a lazy load do not come");
    }
    CheckPicture(picture, true);
    Require(picture.width == lazy.width && picture.height == lazy.height &&
                picture.layout == lazy.layout && picture.bitsPerPixel == lazy.bitsPerPixel,
            "the lazy load and the full load disagree");
    RoundTrip(*codec, file, facts, picture, 0);
    // Turned, what the source held beyond the pixels is turned with it
    // (orientation tags, thumbnails, sizes) from the fuzzed bytes.
    Require(TurnPicture(picture, 1), "a decoded picture does not turn");
    RoundTrip(*codec, file, facts, picture, 1);
    // The print's average of a crop down to its page reads every layout: a
    // part of the picture made smaller by no whole factor.
    if (uint64_t{picture.width} * picture.height <= (uint64_t{1} << 20)) {
        const PictureArea area{picture.width / 5, picture.height / 7,
                               picture.width - picture.width / 5,
                               picture.height - picture.height / 7};
        const uint32_t toWidth = std::max(1u, area.width * 2 / 3);
        const uint32_t toHeight = std::max(1u, area.height * 5 / 8);
        Picture averaged;
        Require(ResamplePicture(picture, area, toWidth, toHeight, averaged),
                "a part of a picture does not average down");
        CheckPicture(averaged, true);
        Require(averaged.width == toWidth && averaged.height == toHeight,
                "an averaged picture of the wrong size");
    }
    // A picture that loads loads reduced too (the print's load), at the size
    // the reduction promises: a JPEG decoded at the scale, any other reduced
    // from its pixels (up to a megapixel: the averaging is plain arithmetic,
    // and a larger picture would only spend the run's time).
    const unsigned factor = 2u << (size % 3);
    Picture reduced;
    const bool jpeg = codec == &JpegCodec();
    if (!jpeg && uint64_t{picture.width} * picture.height > (uint64_t{1} << 20)) return 0;
    Require(jpeg ? jpeg::DecodeJpegReduced(file, factor, reduced)
                 : ReducePicture(picture, factor, reduced),
            "a picture that loads does not load reduced");
    CheckPicture(reduced, true);
    const uint32_t width = jpeg ? facts.width : picture.width;
    const uint32_t height = jpeg ? facts.height : picture.height;
    Require(reduced.width == (width + factor - 1) / factor &&
                reduced.height == (height + factor - 1) / factor,
            "a reduced picture of the wrong size");
    // Decoded on two threads meeting at the second MCU row (small as the
    // file is), the same pixels, or one decoder's anyway.
    if (jpeg) {
        Picture split;
        Require(jpeg::DecodeJpegReduced(file, factor, split, 1) && split.pixels == reduced.pixels,
                "a JPEG decoded in two parts differs from one decoder's");
    }
    return 0;
}
