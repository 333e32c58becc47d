/*
 * Turns each DCT block of one component by whole clockwise quarter turns and records the extreme
 * coefficients written. TurnBlocks picks a Turn instantiation, and Turn walks the requested turned
 * rows in 16 by 16 tiles. For each turned block it finds the source block, clamped to the readable
 * ones, and passes it to TurnBlock, which transposes and negates in SSE2 registers or element by
 * element, with the same result. Extremes gathers minima and maxima per block, and Fold merges
 * them into the caller's range once per Turn.
 */
#include "codecs/jpeg/block_turn.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qx::img::jpeg {

namespace {

// One block turned clockwise by Turns quarter turns: the coefficients
// transposed for an odd turn, and the odd frequencies of each mirrored
// direction negated.
#if defined(__SSE2__)

// The extremes of the turned blocks' coefficients, lane by lane: the first
// row (the DC in lane 0) apart from the other seven.
struct Extremes {
    // Lane k holds the running minimum or maximum of column k. All lanes start at zero, so the
    // range always takes in 0, as a fresh CodableRange does.
    __m128i lowFirst = _mm_setzero_si128(), highFirst = _mm_setzero_si128();
    __m128i lowRest = _mm_setzero_si128(), highRest = _mm_setzero_si128();

    void Fold(CodableRange& range) const {
        alignas(16) JCOEF lf[DCTSIZE], hf[DCTSIZE], lr[DCTSIZE], hr[DCTSIZE];
        _mm_store_si128(reinterpret_cast<__m128i*>(lf), lowFirst);
        _mm_store_si128(reinterpret_cast<__m128i*>(hf), highFirst);
        _mm_store_si128(reinterpret_cast<__m128i*>(lr), lowRest);
        _mm_store_si128(reinterpret_cast<__m128i*>(hr), highRest);
        JCOEF acLow = 0, acHigh = 0;
        for (int k = 0; k < DCTSIZE; ++k) {
            // Lanes 1 to 7 of the first row are AC coefficients and join the rest; only lane 0 of
            // that row is the DC.
            acLow = std::min({acLow, lr[k], k > 0 ? lf[k] : JCOEF{0}});
            acHigh = std::max({acHigh, hr[k], k > 0 ? hf[k] : JCOEF{0}});
        }
        range.dcLow = std::min(range.dcLow, lf[0]);
        range.dcHigh = std::max(range.dcHigh, hf[0]);
        range.acLow = std::min(range.acLow, acLow);
        range.acHigh = std::max(range.acHigh, acHigh);
    }
};

// Negates the lanes where sign is all ones.
inline __m128i Negated(__m128i v, __m128i sign) {
    // (v ^ -1) - (-1) is ~v + 1, the two's complement negation: 5 becomes -6 + 1 = -5. With a zero
    // sign, v is unchanged.
    return _mm_sub_epi16(_mm_xor_si128(v, sign), sign);
}

template <int Turns>
inline void TurnBlock(const JCOEF* __restrict from, JCOEF* __restrict to, Extremes& extremes) {
    __m128i row[DCTSIZE];
    for (int r = 0; r < DCTSIZE; ++r) {
        row[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + r * DCTSIZE));
    }
    // _mm_set_epi16 lists lanes from 7 down to 0, so oddLanes sets lanes 1, 3, 5 and 7, and
    // evenLanes sets lanes 0, 2, 4 and 6.
    const __m128i oddLanes = _mm_set_epi16(-1, 0, -1, 0, -1, 0, -1, 0);
    const __m128i evenLanes = _mm_set_epi16(0, -1, 0, -1, 0, -1, 0, -1);
    const __m128i all = _mm_set1_epi16(-1);
    __m128i out[DCTSIZE];
    // Mirroring maps sample x to 7 - x, and cos((2(7 - x) + 1)u pi/16) = (-1)^u cos((2x + 1)u
    // pi/16), so only the odd frequencies along the mirrored axis change sign.
    if constexpr (Turns == 1 || Turns == 3) {
        // The transpose: pairs of rows interleaved by 16, 32 and 64 bits.
        const __m128i a0 = _mm_unpacklo_epi16(row[0], row[1]);
        const __m128i a1 = _mm_unpackhi_epi16(row[0], row[1]);
        const __m128i a2 = _mm_unpacklo_epi16(row[2], row[3]);
        const __m128i a3 = _mm_unpackhi_epi16(row[2], row[3]);
        const __m128i a4 = _mm_unpacklo_epi16(row[4], row[5]);
        const __m128i a5 = _mm_unpackhi_epi16(row[4], row[5]);
        const __m128i a6 = _mm_unpacklo_epi16(row[6], row[7]);
        const __m128i a7 = _mm_unpackhi_epi16(row[6], row[7]);
        // a0 holds rows 0 and 1 interleaved. b0 then holds entries 0 and 1 of rows 0 to 3, and b4
        // the same of rows 4 to 7, so each 64-bit join leaves out[r] as column r of the block.
        const __m128i b0 = _mm_unpacklo_epi32(a0, a2);
        const __m128i b1 = _mm_unpackhi_epi32(a0, a2);
        const __m128i b2 = _mm_unpacklo_epi32(a1, a3);
        const __m128i b3 = _mm_unpackhi_epi32(a1, a3);
        const __m128i b4 = _mm_unpacklo_epi32(a4, a6);
        const __m128i b5 = _mm_unpackhi_epi32(a4, a6);
        const __m128i b6 = _mm_unpacklo_epi32(a5, a7);
        const __m128i b7 = _mm_unpackhi_epi32(a5, a7);
        out[0] = _mm_unpacklo_epi64(b0, b4);
        out[1] = _mm_unpackhi_epi64(b0, b4);
        out[2] = _mm_unpacklo_epi64(b1, b5);
        out[3] = _mm_unpackhi_epi64(b1, b5);
        out[4] = _mm_unpacklo_epi64(b2, b6);
        out[5] = _mm_unpackhi_epi64(b2, b6);
        out[6] = _mm_unpacklo_epi64(b3, b7);
        out[7] = _mm_unpackhi_epi64(b3, b7);
        for (int r = 0; r < DCTSIZE; ++r) {
            if constexpr (Turns == 1) {  // then mirrored left to right
                out[r] = Negated(out[r], oddLanes);
            } else if (r & 1) {  // then mirrored top to bottom
                out[r] = Negated(out[r], all);
            }
        }
    } else {
        for (int r = 0; r < DCTSIZE; ++r) {
            if constexpr (Turns == 2) {  // mirrored both ways
                // An odd row negates its even lanes and an even row its odd lanes, which together
                // negate every coefficient whose row plus column is odd, as the scalar path does.
                out[r] = Negated(row[r], (r & 1) ? evenLanes : oddLanes);
            } else {
                out[r] = row[r];
            }
        }
    }
    for (int r = 0; r < DCTSIZE; ++r) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + r * DCTSIZE), out[r]);
    }
    // out[0] is the turned block's first row, with the DC in lane 0. Rows 1 to 7 are first reduced
    // to one minimum and one maximum, then join the running ones.
    extremes.lowFirst = _mm_min_epi16(extremes.lowFirst, out[0]);
    extremes.highFirst = _mm_max_epi16(extremes.highFirst, out[0]);
    __m128i low = out[1], high = out[1];
    for (int r = 2; r < DCTSIZE; ++r) {
        low = _mm_min_epi16(low, out[r]);
        high = _mm_max_epi16(high, out[r]);
    }
    extremes.lowRest = _mm_min_epi16(extremes.lowRest, low);
    extremes.highRest = _mm_max_epi16(extremes.highRest, high);
}

#else

struct Extremes {
    // Built block by block with Take, starting from zeros like the SSE2 lanes.
    CodableRange taken;
    void Fold(CodableRange& range) const {
        range.dcLow = std::min(range.dcLow, taken.dcLow);
        range.dcHigh = std::max(range.dcHigh, taken.dcHigh);
        range.acLow = std::min(range.acLow, taken.acLow);
        range.acHigh = std::max(range.acHigh, taken.acHigh);
    }
};

template <int Turns>
inline void TurnBlock(const JCOEF* __restrict from, JCOEF* __restrict to, Extremes& extremes) {
    for (int r = 0; r < DCTSIZE; ++r) {
#pragma GCC unroll 8
        for (int c = 0; c < DCTSIZE; ++c) {
            if constexpr (Turns == 1) {  // transpose, then mirror left to right
                const JCOEF v = from[c * DCTSIZE + r];
                to[r * DCTSIZE + c] = (c & 1) ? static_cast<JCOEF>(-v) : v;
            } else if constexpr (Turns == 2) {  // mirror both ways
                const JCOEF v = from[r * DCTSIZE + c];
                to[r * DCTSIZE + c] = ((r + c) & 1) ? static_cast<JCOEF>(-v) : v;
            } else if constexpr (Turns == 3) {  // transpose, then mirror top to bottom
                const JCOEF v = from[c * DCTSIZE + r];
                to[r * DCTSIZE + c] = (r & 1) ? static_cast<JCOEF>(-v) : v;
            } else {
                to[r * DCTSIZE + c] = from[r * DCTSIZE + c];
            }
        }
    }
    extremes.taken.Take(to);
}

#endif

// Turned block (x, y) of a w x h source is source block
//   1 turn:  (y, h - 1 - x)        2 turns: (w - 1 - x, h - 1 - y)
//   3 turns: (w - 1 - y, x)
// clamped to the readable blocks.
template <int Turns>
void Turn(const BlockTurn& t, CodableRange& range) {
    const std::vector<JBLOCKROW>& source = *t.source;
    Extremes extremes;
    const auto w = static_cast<int64_t>(t.sourceWidth), h = static_cast<int64_t>(t.sourceHeight);
    const auto lastX = static_cast<int64_t>(t.readableWidth) - 1;
    const auto lastY = static_cast<int64_t>(t.readableHeight) - 1;
    // Tiles, so that the source rows read across stay in the caches.
    constexpr JDIMENSION kTile = 16;
    for (JDIMENSION tileY = t.firstRow; tileY < t.endRow; tileY += kTile) {
        const JDIMENSION endY = std::min(tileY + kTile, t.endRow);
        for (JDIMENSION tileX = 0; tileX < t.turnedWidth; tileX += kTile) {
            const JDIMENSION endX = std::min(tileX + kTile, t.turnedWidth);
            for (JDIMENSION y = tileY; y < endY; ++y) {
                // turned is indexed from firstRow, so turned row y lands in row y - firstRow.
                JBLOCKROW out = t.turned[y - t.firstRow];
                for (JDIMENSION x = tileX; x < endX; ++x) {
                    // For one turn with sourceHeight 10, turned block (0, 3) reads source block
                    // (3, 9). With turnedWidth 12, turned x 11 gives sy = -2, which is clamped to
                    // row 0.
                    int64_t sx = x, sy = y;
                    if constexpr (Turns == 1) {
                        sx = y;
                        sy = h - 1 - x;
                    } else if constexpr (Turns == 2) {
                        sx = w - 1 - x;
                        sy = h - 1 - y;
                    } else if constexpr (Turns == 3) {
                        sx = w - 1 - y;
                        sy = x;
                    }
                    // A source index past readableWidth or readableHeight falls back to the last
                    // readable block, and a negative one to block 0.
                    sx = std::clamp<int64_t>(sx, 0, lastX);
                    sy = std::clamp<int64_t>(sy, 0, lastY);
                    TurnBlock<Turns>(source[static_cast<size_t>(sy)][sx], out[x], extremes);
                }
            }
        }
    }
    extremes.Fold(range);
}

}  // namespace

void TurnBlocks(const BlockTurn& turn, int clockwiseQuarterTurns, CodableRange& range) {
    // & 3 folds any count into 0 to 3; in two's complement -1 gives 3, a counterclockwise quarter
    // turn.
    switch (clockwiseQuarterTurns & 3) {
        case 1:
            return Turn<1>(turn, range);
        case 2:
            return Turn<2>(turn, range);
        case 3:
            return Turn<3>(turn, range);
        default:
            // No turn: blocks are copied unchanged, still clamped and still measured.
            return Turn<0>(turn, range);
    }
}

}  // namespace qx::img::jpeg
