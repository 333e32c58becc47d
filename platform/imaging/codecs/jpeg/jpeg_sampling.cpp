/*
 * Turns a frame's sampling factors into a kind of sampling, and links those kinds to format codes.
 * Classify compares the luma factors with the chroma factors that both chroma components share.
 * FormatCodeFor picks the code a loaded file reports. DefaultSamplingFor gives the sampling a save
 * falls back to, and CodeAllows tells whether a sampling may be saved under a code unchanged.
 */
#include "codecs/jpeg/jpeg_sampling.h"

#include "format_codes.h"

namespace qx::img::jpeg {

Sampling Classify(const SamplingFactors& f) {
    if (f.components == 1) return Sampling::Grey;
    if (f.components != 3) return Sampling::Other;
    // Both chroma components alike, and the luma a whole multiple of them.
    if (f.h[1] != f.h[2] || f.v[1] != f.v[2] || f.h[1] <= 0 || f.v[1] <= 0) return Sampling::Other;
    if (f.h[0] % f.h[1] != 0 || f.v[0] % f.v[1] != 0) return Sampling::Other;
    // Luma 2x2 over chroma 1x1 gives h = v = 2, which is 4:2:0. Luma 2x1 gives 4:2:2, and 1x2
    // gives the turned 4:4:0, which is also reported as Yuv422.
    const int h = f.h[0] / f.h[1];
    const int v = f.v[0] / f.v[1];
    if (h == 1 && v == 1) return Sampling::Yuv444;
    if (h == 2 && v == 2) return Sampling::Yuv420;
    if ((h == 2 && v == 1) || (h == 1 && v == 2)) return Sampling::Yuv422;
    return Sampling::Other;
}

int FormatCodeFor(Sampling sampling, bool exif) {
    // With EXIF, only 4:2:2 and 4:4:0 get a code of their own; every other sampling, grey
    // included, shares the other EXIF code.
    if (exif) return sampling == Sampling::Yuv422 ? kFormatExifJpeg422 : kFormatExifJpeg;
    switch (sampling) {
        case Sampling::Grey:
        case Sampling::Yuv444:
            return kFormatJpeg444;
        case Sampling::Yuv422:
            return kFormatJpeg422;
        case Sampling::Yuv420:
        case Sampling::Other:
            break;
    }
    return kFormatJpeg420;
}

Sampling DefaultSamplingFor(int formatCode) {
    switch (formatCode) {
        case kFormatJpeg422:
        case kFormatExifJpeg422:
            return Sampling::Yuv422;
        case kFormatJpeg444:
            return Sampling::Yuv444;
        default:
            return Sampling::Yuv420;
    }
}

bool CodeAllows(int formatCode, Sampling sampling) {
    switch (formatCode) {
        case kFormatJpeg420:
            // Other is accepted here because a file of any other sampling is reported under this
            // code.
            return sampling == Sampling::Yuv420 || sampling == Sampling::Other;
        case kFormatJpeg422:
        case kFormatExifJpeg422:
            return sampling == Sampling::Yuv422;
        case kFormatJpeg444:
            return sampling == Sampling::Yuv444 || sampling == Sampling::Grey;
        case kFormatExifJpeg:
            return sampling != Sampling::Yuv422;
        default:
            return false;
    }
}

bool IsJpegCode(int formatCode) {
    return formatCode == kFormatJpeg420 || formatCode == kFormatJpeg422 ||
           formatCode == kFormatJpeg444 || IsExifJpegCode(formatCode);
}

}  // namespace qx::img::jpeg
