// The JPEG codec: format codes 10, 21, 23 and the EXIF codes 98 and 101.
//
// A save from an untouched JPEG source turns the source's coefficients
// whenever every block stays whole (no sample changes at all); otherwise it
// encodes the pixels with the source's own quantisation tables and sampling,
// turned with the picture. An EXIF save writes the registered comments; a
// plain one never does.
#include <exception>
#include <memory>
#include <new>

#include "codec.h"
#include "codecs/codec_guard.h"
#include "codecs/jpeg/exif_block.h"
#include "codecs/jpeg/jpeg_coefficient_turn.h"
#include "codecs/jpeg/jpeg_coefficients.h"
#include "codecs/jpeg/jpeg_markers.h"
#include "codecs/jpeg/jpeg_pixel_encode.h"
#include "codecs/jpeg/jpeg_reader.h"
#include "codecs/jpeg/jpeg_sampling.h"
#include "codecs/jpeg/kept_segments.h"
#include "codecs/jpeg/luma_exact_turn.h"
#include "codecs/jpeg/save_route.h"
#include "codecs/jpeg/secondary_pictures.h"
#include "format_codes.h"
#include "quarter_turn.h"

namespace qx::img {

namespace {

// source: the JPEG the picture was loaded from, or empty.
bool BuildHead(const Picture& picture, const SaveRequest& request, Bytes source,
               jpeg::SaveHead& head) {
    head.exif = IsExifJpegCode(request.formatCode);
    head.iccProfile = picture.iccProfile;
    head.dpiX = picture.dpiX;
    head.dpiY = picture.dpiY;
    head.fourColour = picture.sourceOnlyTurns != 0;
    if (!jpeg::IccProfileFits(head.iccProfile)) return false;
    // What the photo held beyond its pixels goes with it into the new file.
    if (!source.empty()) {
        head.keptSegments = jpeg::KeptSegments(source, request.quarterTurnsSinceLoad & 3,
                                               picture.width, picture.height);
    }
    if (head.exif) {
        jpeg::ExifSource from;
        if (!source.empty()) {
            if (const auto block = jpeg::ExifBlock(source)) from.block = *block;
        }
        from.clockwiseQuarterTurns = request.quarterTurnsSinceLoad & 3;
        head.exifBlock = jpeg::BuildExifBlock(
            request.comments, {picture.width, picture.height, picture.dpiX, picture.dpiY},
            from.block.empty() ? nullptr : &from);
        if (head.exifBlock.empty() || head.exifBlock.size() > jpeg::kMaxExifBlock) return false;
    }
    return true;
}

class JpegCodecImpl final : public Codec {
  public:
    std::string_view Name() const override { return "jpeg"; }

    bool Recognises(Bytes file) const override { return jpeg::LooksLikeJpeg(file); }

    bool ReadFacts(Bytes file, FileFacts& facts) const override {
        return CodecGuarded([&]() { return jpeg::ReadJpegFacts(file, facts); }, false);
    }

    bool Decode(Bytes file, Picture& picture, bool withPixels) const override {
        return CodecGuarded([&]() { return jpeg::DecodeJpeg(file, picture, withPixels); }, false);
    }

    bool Saves(int formatCode) const override { return jpeg::IsJpegCode(formatCode); }

    bool Encode(const Picture& picture, const SaveRequest& request,
                std::vector<uint8_t>& out) const override {
        return CodecGuarded([&]() { return Save(picture, request, out); }, false);
    }

    std::optional<CommentValue> ReadComment(Bytes file, int slotType) const override {
        return CodecGuarded(
            [&]() -> std::optional<CommentValue> {
                const auto exif = jpeg::ExifBlock(file);
                if (!exif) return std::nullopt;
                return jpeg::ReadExifComment(*exif, slotType);
            },
            std::optional<CommentValue>{});
    }

  private:
    static Bytes JpegSourceOf(const SaveRequest& request) {
        if (request.source != nullptr && request.source->bytes &&
            jpeg::LooksLikeJpeg(*request.source->bytes)) {
            return *request.source->bytes;
        }
        return {};
    }

    // The first picture, then the pictures its multi-picture index lists,
    // turned alike; the index goes when they cannot go with it.
    static bool Save(const Picture& picture, const SaveRequest& request,
                     std::vector<uint8_t>& out) {
        if (!SaveOnePicture(picture, request, out)) return false;
        const Bytes source = JpegSourceOf(request);
        if (source.empty() || request.pixelsEdited) {
            jpeg::DropMpIndex(out);
            return true;
        }
        const int turns = request.quarterTurnsSinceLoad & 3;
        return jpeg::AppendListedPictures(
            source, out, [&](Bytes listed, std::vector<uint8_t>& turned) {
                return SaveListedPicture(listed, turns, request.quality, turned);
            });
    }

    // A picture listed in the index, saved as its own file would be: in its
    // own format code, with its own EXIF block and segments.
    static bool SaveListedPicture(Bytes file, int turns, int quality, std::vector<uint8_t>& out) {
        FileFacts facts;
        Picture picture;
        if (!jpeg::ReadJpegFacts(file, facts) || !jpeg::DecodeJpeg(file, picture, false)) {
            return false;
        }
        TurnPictureFacts(picture, turns);
        SourceFile source{facts.formatCode,
                          std::make_shared<std::vector<uint8_t>>(file.begin(), file.end())};
        CommentSet comments;
        SaveRequest request;
        request.formatCode = facts.formatCode;
        request.quality = quality;
        request.source = &source;
        request.quarterTurnsSinceLoad = turns;
        if (IsExifJpegCode(facts.formatCode)) {
            // Its own carried tags, so that its EXIF block is kept as it is.
            if (const auto exif = jpeg::ExifBlock(file)) {
                for (int slot = 0; slot < kCommentSlotCount; ++slot) {
                    comments[static_cast<size_t>(slot)] = jpeg::ReadExifComment(*exif, slot);
                }
            }
            request.comments = &comments;
        }
        const bool allowed = picture.sourceOnlyTurns == 0 || (picture.sourceOnlyTurns >> turns & 1);
        const bool saved = allowed && SaveOnePicture(picture, request, out);
        jpeg::DropKeptCoefficients();
        jpeg::DropKeptRows();
        return saved;
    }

    static bool SaveOnePicture(const Picture& picture, const SaveRequest& request,
                               std::vector<uint8_t>& out) {
        if (!jpeg::IsJpegCode(request.formatCode)) return false;
        const int turns = request.quarterTurnsSinceLoad & 3;
        const Bytes source = JpegSourceOf(request);
        jpeg::SaveHead head;
        if (!BuildHead(picture, request, source, head)) return false;
        // A picture that cannot be held in memory is no failed encode.
        jpeg::ResetMemoryFailure();
        const bool saved = SaveWith(picture, request, source, head, turns, out);
        if (!saved && jpeg::LastFailureRanOutOfMemory()) throw std::bad_alloc();
        return saved;
    }

    static bool SaveWith(const Picture& picture, const SaveRequest& request, Bytes source,
                         const jpeg::SaveHead& head, int turns, std::vector<uint8_t>& out) {
        if (!source.empty() && !request.pixelsEdited) {
            // Standard Huffman tables here: optimising them costs a second pass
            // over every coefficient, about a third of the whole load, turn and
            // save of a 12-megapixel photo, for a file some 5 % smaller.
            const jpeg::TurnRequest turn{source,        turns,          request.formatCode,
                                         picture.width, picture.height, false};
            switch (jpeg::SaveTurnedCoefficients(turn, head, out)) {
                case jpeg::TurnOutcome::Written:
                    jpeg::NoteSaveRoute(jpeg::SaveRoute::CoefficientTurn);
                    return true;
                case jpeg::TurnOutcome::Failed:
                    return false;
                case jpeg::TurnOutcome::NotLossless:
                    break;
            }
            // Whole luma blocks: the luma turned exactly, the chroma re-encoded.
            switch (jpeg::SaveLumaExactTurn(turn, head, out)) {
                case jpeg::TurnOutcome::Written:
                    jpeg::NoteSaveRoute(jpeg::SaveRoute::LumaExactTurn);
                    return true;
                case jpeg::TurnOutcome::Failed:
                    return false;
                case jpeg::TurnOutcome::NotLossless:
                    break;
            }
        }
        jpeg::NoteSaveRoute(jpeg::SaveRoute::PixelEncode);
        // A CMYK or YCCK picture is written from its coefficients or not at all.
        if (picture.sourceOnlyTurns != 0) return false;

        // An untouched photo saved from its source gets the standard Huffman
        // tables, as the lossless turn does: optimising them takes a buffer of
        // every coefficient and a second pass over it, some 80 ms of a
        // 12-megapixel photo's re-encode, for a file some 6 % smaller.
        jpeg::PixelSaveRequest pixelRequest{request.formatCode, request.quality, source,
                                            source.empty() ? 0 : turns};
        pixelRequest.optimiseHuffman = source.empty() || request.pixelsEdited;
        if (picture.HasPixels()) return jpeg::SavePixels(picture, pixelRequest, head, out);
        // Loaded without pixels: they come from the source, turned as the
        // picture has been since while they are encoded.
        if (source.empty()) return false;
        jpeg::DecodedRows decoded;
        if (!jpeg::DecodeJpegRows(source, decoded)) return false;
        if (jpeg::TurnedWidth(decoded.pixels, turns) != picture.width ||
            jpeg::TurnedHeight(decoded.pixels, turns) != picture.height) {
            return false;
        }
        return jpeg::SaveTurnedPixels(decoded.pixels, pixelRequest, head, out);
    }
};

}  // namespace

const Codec& JpegCodec() {
    static const JpegCodecImpl codec;
    return codec;
}

}  // namespace qx::img
