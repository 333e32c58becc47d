/*
 * Handles four-colour JPEGs: recognises them from the header, reports which quarter turns keep
 * every block whole, checks that their entropy-coded data decodes, and converts their CMYK rows to
 * RGB. Both decoding functions expect a Decompressor whose headers are read; each treats a read
 * that makes no progress as failure.
 */
#include "codecs/jpeg/four_colour.h"

#include <vector>

#include "codecs/jpeg/jpeg_coefficient_turn.h"

namespace qx::img::jpeg {

bool IsFourColour(const jpeg_decompress_struct& header) {
    return header.num_components == 4 &&
           (header.jpeg_color_space == JCS_CMYK || header.jpeg_color_space == JCS_YCCK);
}

uint8_t LosslessTurnsOf(const jpeg_decompress_struct& header) {
    uint8_t turns = 0;
    // Each t from 0 to 3 sets bit t when allowed; e.g. 1024 by 750 with a 16-pixel MCU has a whole
    // width but not a whole height, so turns 0 and 3 pass and the result is 9.
    for (int t = 0; t < 4; ++t) {
        if (TurnIsLossless(header.image_width, header.image_height,
                           header.max_h_samp_factor * DCTSIZE, header.max_v_samp_factor * DCTSIZE,
                           t)) {
            turns = static_cast<uint8_t>(turns | (1u << t));
        }
    }
    return turns;
}

bool CheckFourColourCodes(Decompressor& d) {
    // The eighth scale and plain upsampling shrink the output work, while the entropy data of
    // every row is still decoded.
    d->scale_num = 1;
    d->scale_denom = 8;
    d->out_color_space = JCS_CMYK;
    d->do_fancy_upsampling = FALSE;
    if (!Guarded(d.trap(), [&] { jpeg_start_decompress(d.get()); })) return false;
    std::vector<uint8_t> row(size_t{d->output_width} * 4);
    uint8_t* const rowData = row.data();
    bool stalled = true;
    const bool read = Guarded(d.trap(), [&] {
        JSAMPROW rows[1] = {rowData};
        while (d->output_scanline < d->output_height) {
            // Zero rows means the input ran out; stalled stays set, so the check fails.
            if (jpeg_read_scanlines(d.get(), rows, 1) == 0) return;
        }
        jpeg_finish_decompress(d.get());
        stalled = false;
    });
    return read && !stalled;
}

namespace {

// One ink value as stored to the share of light it lets through, 0 to 255.
inline unsigned Light(unsigned stored, bool inverted) { return inverted ? stored : 255 - stored; }

void ToRgb(const uint8_t* cmyk, uint8_t* rgb, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const unsigned k = Light(cmyk[3], inverted);
        for (int i = 0; i < 3; ++i) {
            // K's light scales each other ink's light, rounded to nearest: inverted stored C 255
            // and K 128 give (255·128 + 127) / 255 = 128.
            rgb[i] = static_cast<uint8_t>((Light(cmyk[i], inverted) * k + 127) / 255);
        }
    }
}

}  // namespace

bool ReadFourColourPixels(Decompressor& d, Picture& picture) {
    d->out_color_space = JCS_CMYK;  // libjpeg turns YCCK into CMYK itself
    d->dct_method = JDCT_ISLOW;
    if (!Guarded(d.trap(), [&] { jpeg_start_decompress(d.get()); })) return false;
    // The output must match the size already set in picture and hold four channels, or the rows
    // would not fit its buffer.
    if (d->output_width != picture.width || d->output_height != picture.height ||
        d->output_components != 4) {
        return false;
    }
    picture.pixels.resize(picture.PixelBytes());
    constexpr JDIMENSION kBand = 16;
    std::vector<uint8_t> band(size_t{d->output_width} * 4 * kBand);
    uint8_t* const bandData = band.data();
    uint8_t* const base = picture.pixels.data();
    const size_t stride = picture.Stride();
    const size_t bandStride = size_t{d->output_width} * 4;
    const bool inverted = d->saw_Adobe_marker != FALSE;
    bool stalled = true;
    const bool decoded = Guarded(d.trap(), [&] {
        while (d->output_scanline < d->output_height) {
            JSAMPROW rows[kBand];
            for (JDIMENSION i = 0; i < kBand; ++i) rows[i] = bandData + i * bandStride;
            const JDIMENSION first = d->output_scanline;
            const JDIMENSION got = jpeg_read_scanlines(d.get(), rows, kBand);
            if (got == 0) return;  // no progress: stalled is still set
            for (JDIMENSION i = 0; i < got; ++i) {
                ToRgb(rows[i], base + (first + i) * stride, d->output_width, inverted);
            }
        }
        jpeg_finish_decompress(d.get());
        stalled = false;
    });
    return decoded && !stalled;
}

}  // namespace qx::img::jpeg
