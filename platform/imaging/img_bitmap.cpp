// The bitmap: load, quarter turns, save, export, monochrome, paint rectangles.
#include <limits>

#include "api_state.h"
#include "binary_file.h"
#include "codecs/jpeg/band_limits.h"
#include "format_codes.h"
#include "loads_ahead.h"
#include "monochrome.h"
#include "packed_dib.h"
#include "quarter_turn.h"
#include "verified_loads.h"

using namespace qx::img;

namespace {

// A decoded picture the rest of the toolkit can rely on: a known depth for
// its layout, a size inside the limits, and pixels (when present) that fill it.
bool SoundPage(const Picture& picture) {
    if (uint64_t{picture.width} * picture.height > kMaxPixels) return false;
    if (picture.width > uint32_t{std::numeric_limits<int32_t>::max()} ||
        picture.height > uint32_t{std::numeric_limits<int32_t>::max()}) {
        return false;
    }
    switch (picture.bitsPerPixel) {
        case 1:
        case 2:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
        case 48:
        case 64:
            break;
        default:
            return false;
    }
    return picture.pixels.empty() || picture.pixels.size() == picture.PixelBytes();
}

// Every page sound, and all of them together no more pixels than one
// picture may have.
bool Sound(const Picture& picture) {
    uint64_t pixels = uint64_t{picture.width} * picture.height;
    if (!SoundPage(picture)) return false;
    for (const Picture& page : picture.morePages) {
        if (!SoundPage(page) || !page.morePages.empty()) return false;
        pixels += uint64_t{page.width} * page.height;
        if (pixels > kMaxPixels) return false;
    }
    return true;
}

}  // namespace

int qx::img::MaterialisePixels(ImgBitmapBase::State& state) {
    if (!state.pixelsDeferred) return kImgSuccess;
    Picture full;
    if (!state.codec->Decode(*state.source.bytes, full, true) || !Sound(full) ||
        full.pixels.size() != full.PixelBytes() || full.layout != state.picture.layout ||
        full.bitsPerPixel != state.picture.bitsPerPixel) {
        return kImgErrCorrupt;
    }
    Picture expected = state.picture;
    TurnPictureFacts(expected, -state.pendingTurns);
    if (full.width != expected.width || full.height != expected.height) return kImgErrCorrupt;
    if (!TurnPicture(full, state.pendingTurns)) return kImgErrCorrupt;
    state.picture = std::move(full);
    state.pixelsDeferred = false;
    state.pendingTurns = 0;
    return kImgSuccess;
}

int qx::img::TurnBitmap(ImgBitmapBase::State& s, int turns) {
    if (s.pixelsDeferred) {
        TurnPictureFacts(s.picture, turns);
        s.pendingTurns = NormalisedTurns(s.pendingTurns + turns);
    } else if (!TurnPicture(s.picture, turns)) {
        return kImgErrInternal;
    }
    s.turnsSinceLoad = NormalisedTurns(s.turnsSinceLoad + turns);
    return kImgSuccess;
}

int qx::img::SaveBitmapWith(ImgBitmapBase::State& s, const Codec& codec, const char* path,
                            int formatCode, int quality) {
    // Only the codec that decoded the file can save from it without the
    // pixels; any other one needs them now.
    if (s.pixelsDeferred && &codec != s.codec) {
        if (const int result = MaterialisePixels(s); result != kImgSuccess) return result;
    }
    // A save never cuts a file down: pages the codec cannot write, or frames
    // the picture does not hold, leave the target as it was.
    if (s.picture.framesLeftOut || (!s.picture.morePages.empty() && !codec.WritesPages())) {
        return int{kImgErrNoSaveFormat};
    }
    // Pixels that only stand in for the file's are never written, and the
    // file's own coefficients only when the turn keeps every block whole.
    // (Turned for showing or printing, such a picture is fine.)
    if (const uint8_t lossless = s.picture.sourceOnlyTurns; lossless != 0) {
        if (&codec != s.codec || s.pixelsEdited) return kImgErrEncode;
        if ((lossless >> s.turnsSinceLoad & 1) == 0) return kImgErrBadAngle;
    }
    // The registered comments go into EXIF JPEG files and nowhere else.
    CommentSet comments;
    SaveRequest request;
    request.formatCode = formatCode;
    request.quality = quality;
    if (IsExifJpegCode(formatCode)) {
        comments = RegisteredComments();
        request.comments = &comments;
    }
    request.source = s.source.bytes ? &s.source : nullptr;
    request.quarterTurnsSinceLoad = s.turnsSinceLoad;
    request.pixelsEdited = s.pixelsEdited;

    std::vector<uint8_t> encoded;
    if (!codec.Encode(s.picture, request, encoded) || encoded.empty()) return kImgErrEncode;
    return ResultOf(WriteFileSafely(path, encoded));
}

ImgBitmapBase::ImgBitmapBase() : m_state(std::make_unique<State>()) {}
ImgBitmapBase::~ImgBitmapBase() = default;

void ImgBitmapBase::Free() {
    State& s = *m_state;
    s.hasPicture = false;
    s.picture = Picture{};
    s.pixelsDeferred = false;
    s.pendingTurns = 0;
    s.codec = nullptr;
    s.source = SourceFile{};
    s.turnsSinceLoad = 0;
    s.pixelsEdited = false;
    s.file.m_state->loaded.reset();
    s.file.m_state->path.clear();
}

int ImgBitmapBase::Load(const char* path, int bitsPerPixel, int /*colourOrder*/,
                        const ImgLoadOptions* options) {
    Free();
    if (path == nullptr) return kImgErrInvalidArgument;
    if (options != nullptr && options->reduction > 1) {
        return LoadReduced(path, bitsPerPixel, options->reduction);
    }
    return Guarded([&] {
        auto bytes = std::make_shared<std::vector<uint8_t>>();
        if (const FileStatus status = ReadWholeFile(path, *bytes); status != FileStatus::Ok) {
            return ResultOf(status);
        }
        std::shared_ptr<const std::vector<uint8_t>> content = bytes;
        const Codec* codec = nullptr;
        FileFacts facts;
        Picture picture;
        if (std::optional<VerifiedLoad> kept = FindLoad(*bytes)) {
            // These very bytes were checked by the last load.
            codec = kept->codec;
            facts = kept->facts;
            picture = std::move(kept->picture);
            content = kept->bytes;  // one copy of the bytes, shared
        } else {
            codec = CodecForFile(*bytes);
            if (codec == nullptr) return int{kImgErrUnknownFormat};
            if (!codec->ReadFacts(*bytes, facts) || !codec->Decode(*bytes, picture, false) ||
                !Sound(picture)) {
                return int{kImgErrCorrupt};
            }
            // Pixels too large to keep are not copied only to be dropped:
            // for a large picture the copy would double the load's peak.
            if (picture.pixels.size() <= kMaxKeptPixelBytes) {
                RememberLoad({content, codec, facts, picture});
            } else {
                RememberLoad({});  // the load kept before is of other bytes
            }
        }
        if (bitsPerPixel != 0 && bitsPerPixel != picture.bitsPerPixel) return int{kImgErrBadDepth};

        State& s = *m_state;
        s.pixelsDeferred = picture.pixels.empty() && picture.width != 0 && picture.height != 0;
        s.picture = std::move(picture);
        s.codec = codec;
        s.source.formatCode = facts.formatCode;
        s.source.bytes = content;
        s.file.m_state->path = path;
        s.file.m_state->loaded = std::move(content);
        s.hasPicture = true;
        return int{kImgSuccess};
    });
}

int ImgBitmapBase::Rotate(int angle, int /*flags*/, uint32_t /*fillColour*/) {
    State& s = *m_state;
    if (!s.hasPicture) return kImgErrNoImage;
    int turns = 0;
    switch (angle) {
        case 0:
            return kImgSuccess;
        case 9000:
            turns = 1;
            break;
        case 18000:
            turns = 2;
            break;
        case 27000:
            turns = 3;
            break;
        default:
            return kImgErrBadAngle;
    }
    return Guarded([&] { return TurnBitmap(s, turns); });
}

int ImgBitmapBase::Save(const char* path, int formatCode, int bitsPerPixel, int quality,
                        int /*reserved1*/, int /*reserved2*/) {
    State& s = *m_state;
    if (path == nullptr) return kImgErrInvalidArgument;
    if (!s.hasPicture) return kImgErrNoImage;
    return Guarded([&] {
        const Codec* codec = CodecForSave(formatCode);
        if (codec == nullptr) return int{kImgErrNoSaveFormat};
        if (bitsPerPixel != 0 && bitsPerPixel != s.picture.bitsPerPixel) {
            return int{kImgErrBadDepth};
        }
        return SaveBitmapWith(s, *codec, path, formatCode, quality);
    });
}

int ImgBitmapBase::GetWidth() const {
    return m_state->hasPicture ? static_cast<int>(m_state->picture.width) : 0;
}
int ImgBitmapBase::GetHeight() const {
    return m_state->hasPicture ? static_cast<int>(m_state->picture.height) : 0;
}
int ImgBitmapBase::GetBitsPerPixel() const {
    return m_state->hasPicture ? m_state->picture.bitsPerPixel : 0;
}

ImgFile& ImgBitmapBase::File() { return m_state->file; }

int ImgBitmapBase::ExportDib(std::vector<uint8_t>& dib) {
    State& s = *m_state;
    if (!s.hasPicture) return kImgErrNoImage;
    return Guarded([&] {
        if (const int result = MaterialisePixels(s); result != kImgSuccess) return result;
        return BuildPackedDib(s.picture, dib) ? int{kImgSuccess} : int{kImgErrNoImage};
    });
}

int ImgBitmapBase::MakeMonochrome(int method, int options) {
    State& s = *m_state;
    if (method != 0 || options != 0) return kImgErrInvalidArgument;
    if (!s.hasPicture) return kImgErrNoImage;
    return Guarded([&] {
        if (const int result = MaterialisePixels(s); result != kImgSuccess) return result;
        Picture result;
        if (!DitherToMonochrome(s.picture, result)) return int{kImgErrNoImage};
        result.sourceOnlyTurns = s.picture.sourceOnlyTurns;  // still no pixels of the file's
        s.picture = std::move(result);
        s.pixelsEdited = true;
        return int{kImgSuccess};
    });
}

int ImgBitmapBase::SetPaintDestination(const ImgRect& rect) {
    m_state->paintRects[0] = rect;
    return kImgSuccess;
}
int ImgBitmapBase::SetPaintDestinationClip(const ImgRect& rect) {
    m_state->paintRects[1] = rect;
    return kImgSuccess;
}
int ImgBitmapBase::SetPaintSource(const ImgRect& rect) {
    m_state->paintRects[2] = rect;
    return kImgSuccess;
}
int ImgBitmapBase::SetPaintSourceClip(const ImgRect& rect) {
    m_state->paintRects[3] = rect;
    return kImgSuccess;
}
ImgRect ImgBitmapBase::GetPaintDestination() const { return m_state->paintRects[0]; }
ImgRect ImgBitmapBase::GetPaintDestinationClip() const { return m_state->paintRects[1]; }
ImgRect ImgBitmapBase::GetPaintSource() const { return m_state->paintRects[2]; }
ImgRect ImgBitmapBase::GetPaintSourceClip() const { return m_state->paintRects[3]; }

int ImgBitmapBase::CopyPicture(Picture& out) {
    State& s = *m_state;
    if (!s.hasPicture) return kImgErrNoImage;
    return Guarded([&] {
        if (const int result = MaterialisePixels(s); result != kImgSuccess) return result;
        out = s.picture;
        return int{kImgSuccess};
    });
}

namespace {

// At most what a photo of this size holds while it is loaded, turned and
// saved: its file, its coefficients (6 bytes a pixel in 4:4:4; its pixels
// take 3 at most), the encoded result (about the size of the file).
uint64_t HeldBy(uint64_t width, uint64_t height, uint64_t fileBytes) {
    return width * height * 6 + fileBytes * 2;
}

}  // namespace

uint64_t ImgLoadAhead::BytesHeldBy(const ImgBitmapBase& loaded) {
    const ImgBitmapBase::State& s = *loaded.m_state;
    if (!s.hasPicture) return 0;
    return HeldBy(s.picture.width, s.picture.height, s.source.bytes ? s.source.bytes->size() : 0);
}

int ImgLoadAhead::Load(const char* path, uint64_t besideBytes) {
    if (path == nullptr) return kImgErrInvalidArgument;
    const LoadingAhead ahead;
    return Guarded([&] {
        // A file that could not fit beside the photo being saved is not read.
        {
            qx::BinaryFile file;
            if (!file.Open(path, qx::BinaryFile::Mode::ReadDenyWrite)) return int{kImgErrFileOpen};
            if (HeldBy(0, 0, file.Seek(0, qx::BinaryFile::SeekFrom::End)) + besideBytes >
                jpeg::Limits().budgetBytes) {
                return int{kImgErrNoMemory};
            }
        }
        auto bytes = std::make_shared<std::vector<uint8_t>>();
        if (const FileStatus status = ReadWholeFile(path, *bytes); status != FileStatus::Ok) {
            return ResultOf(status);
        }
        const Codec* codec = CodecForFile(*bytes);
        FileFacts facts;
        if (codec != &JpegCodec()) return int{kImgErrUnknownFormat};
        if (!codec->ReadFacts(*bytes, facts)) return int{kImgErrCorrupt};
        if (HeldBy(facts.width, facts.height, bytes->size()) + besideBytes >
            jpeg::Limits().budgetBytes) {
            return int{kImgErrNoMemory};
        }
        // Decoded even when the last load was of the same bytes: what its
        // save wants is then kept again for this photo's.
        Picture picture;
        if (!codec->Decode(*bytes, picture, false) || !Sound(picture)) return int{kImgErrCorrupt};
        if (picture.pixels.size() > kMaxKeptPixelBytes) return int{kImgErrNoMemory};
        RememberLoad({std::move(bytes), codec, facts, std::move(picture)});
        return int{kImgSuccess};
    });
}
