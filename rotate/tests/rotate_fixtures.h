// Photos for the rotate command's tests, made in code: every format the
// command meets, a picture whose turn shows (a red corner and a blue one), EXIF
// photos with carried comments saved by the toolkit itself, and the FlashPix
// audio run put where a camera puts it. Used natively and under Wine.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "camera_fixture.h"
#include "picture.h"

namespace qx::rotate::test {

using Bytes = std::vector<uint8_t>;

enum class Kind {
    Jpeg420,       // code 10
    Jpeg422,       // code 21
    Jpeg444,       // code 23
    Bmp,           // code 6 (written by the toolkit)
    Png,           // code 17
    Tiff,          // code 80
    TiffLzw,       // code 81
    TiffPackBits,  // code 82
    TiffDeflate,   // code 83
    Gif,           // code 30: read, never written
    AnimatedGif,   // code 30, two frames
    AnimatedPng,   // code 17, two frames (acTL, fcTL, fdAT)
    Psd,           // code 76: recognised, not loaded
    Text,          // no picture at all
};

// Writes a photo of the kind: 64 x 48 (a text file for Text), red in its
// top-left 16 x 16 corner and blue in its bottom-left one, grey elsewhere.
bool WritePhoto(const std::string& path, Kind kind);

struct Comment {
    int slot;
    Bytes value;
};
Bytes TextValue(const std::string& text);                   // with its NUL
Bytes PairValue(uint32_t numerator, uint32_t denominator);  // little-endian
Bytes ShortValue(uint16_t value);

// An EXIF photo as the toolkit saves one (code 101) with these comments; with
// an audio run, the run directly after APP1, as a camera writes it.
bool WriteExifPhoto(const std::string& path, const std::vector<Comment>& comments,
                    const Bytes& audioRun = {});

// A camera's photo (see camera_fixture.h) of WritePhoto's picture, and that
// picture as a plain JPEG, small enough for a thumbnail.
Bytes CornerCameraPhoto(const img::test::Camera& camera);
Bytes CornerJpeg();
// A phone's photo of that picture: EXIF 4:2:0, with two more pictures of it
// listed in its multi-picture index (an EXIF 4:2:2 preview, a plain 4:4:4 one);
// with an audio run, that run right after the first picture's EXIF block.
Bytes CornerMultiPictureJpeg(const Bytes& audioRun = {});
// The picture as a CMYK JPEG with Adobe's segment, cut to its bottom-left
// width x height (64 x 48 is the whole picture).
Bytes CornerCmykJpeg(uint32_t width, uint32_t height);

// A PNG of WritePhoto's picture in 8-bit grey with a tRNS colour key, text of
// every kind (tEXt, zTXt, iTXt, before and after the pixels), gAMA, cHRM, sRGB
// and pHYs.
Bytes KeyedGreyPngWithChunks();
// A TIFF of WritePhoto's picture with Artist and Make, an EXIF directory
// (DateTimeOriginal) and a GPS one.
Bytes TiffWithExifAndGps();

// A scanned document: three LZW pages, WritePhoto's picture in RGB, then a
// grey and a 4-bit palette page of other sizes, each page with its own
// ImageDescription ("page 1", ...).
Bytes ThreePageTiff();
// WritePhoto's picture as a JPEG-compressed YCbCr TIFF (4:2:0) with
// MinSampleValue, MaxSampleValue, SMinSampleValue and SMaxSampleValue, in
// tiles or in strips.
Bytes JpegTiffWithSampleRange(bool tiled);

// A FlashPix audio annotation: the contents list of 5 entries and three
// stream segments, one of them long.
Bytes AudioAnnotation();
// The file with the run put directly after its APP1 (empty if it has none).
Bytes WithAudioRun(Bytes file, const Bytes& audioRun);
// The run of APP2 segments directly after the file's APP1 (empty if none).
Bytes AudioRunOf(const Bytes& file);

// Where a red or blue corner block lies, as the toolkit reads the picture.
enum class Corner { None, TopLeft, TopRight, BottomRight, BottomLeft };
// For readable failures.
void PrintTo(Corner corner, std::ostream* out);
struct Look {
    int result = 0;  // of the load
    int formatCode = 0;
    int width = 0;
    int height = 0;
    Corner red = Corner::None;
    Corner blue = Corner::None;
};
Look LookAt(const std::string& path);
// Every page of the file as the toolkit reads it, the first one first; none
// when it does not load.
std::vector<img::Picture> PagesOf(const std::string& path);
// After one clockwise quarter turn of WritePhoto's picture.
bool TurnedOnce(const Look& look);
bool Upright(const Look& look);
// Where a viewer shows a stored corner under an EXIF Orientation value.
Corner SeenAt(Corner stored, int orientation);

// The slot's value as the toolkit reads it from the file; nothing if absent.
std::optional<Bytes> CommentOf(const std::string& path, int slot);

// The decoded pixels, for comparing two pictures exactly.
Bytes PixelsOf(const std::string& path);

Bytes ReadBytes(const std::string& path);
bool WriteBytes(const std::string& path, const Bytes& bytes);

}  // namespace qx::rotate::test
