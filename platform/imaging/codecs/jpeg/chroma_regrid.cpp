#include "codecs/jpeg/chroma_regrid.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qx::img::jpeg {

namespace {

// The orthonormal DCT-II basis of JPEG: at[x][u] = C(u)/2 cos((2x+1)u pi/16),
// C(0) = 1/sqrt(2). Samples are sum over u of at[x][u] F[u]; coefficients are
// sum over x of at[x][u] f[x].
struct Basis {
    double at[DCTSIZE][DCTSIZE];
};

const Basis& TheBasis() {
    static const Basis basis = [] {
        Basis b{};
        const double pi = std::acos(-1.0);
        for (int x = 0; x < DCTSIZE; ++x) {
            for (int u = 0; u < DCTSIZE; ++u) {
                const double scale = u == 0 ? std::sqrt(0.125) : 0.5;
                b.at[x][u] = scale * std::cos((2 * x + 1) * u * pi / 16);
            }
        }
        return b;
    }();
    return basis;
}

// How one turned block's 8 samples along one axis come from the source
// blocks along the source axis they lie on.
struct AxisMap {
    JDIMENSION first = 0;  // the first source block
    int blocks = 1;        // 1 or 2
    // One source block, sample for sample, perhaps mirrored: each frequency
    // stays, with sign[] applied.
    bool diagonal = false;
    float sign[DCTSIZE] = {};
    // m[8 b + u][c]: turned frequency c from frequency u of source block
    // first + b; the 8 turned frequencies of one source frequency lie side by
    // side, so each multiply-add runs over a whole row of them at once.
    float m[2 * DCTSIZE][DCTSIZE] = {};
};

// turnedIndex: the turned block's index along the axis; mirrored: the source
// axis runs the other way; valid: the plane's size in samples along it.
AxisMap MapAxis(JDIMENSION turnedIndex, bool mirrored, uint32_t valid) {
    int64_t position[DCTSIZE];
    for (int k = 0; k < DCTSIZE; ++k) {
        const int64_t t = int64_t{turnedIndex} * DCTSIZE + k;
        position[k] = std::clamp<int64_t>(mirrored ? int64_t{valid} - 1 - t : t, 0, valid - 1);
    }
    const auto [low, high] = std::minmax_element(position, position + DCTSIZE);
    AxisMap map;
    map.first = static_cast<JDIMENSION>(*low / DCTSIZE);
    map.blocks = static_cast<int>(*high / DCTSIZE - *low / DCTSIZE) + 1;
    map.diagonal = map.blocks == 1;
    for (int k = 0; k < DCTSIZE && map.diagonal; ++k) {
        const int64_t inBlock = position[k] - int64_t{map.first} * DCTSIZE;
        map.diagonal = inBlock == (mirrored ? DCTSIZE - 1 - k : k);
    }
    for (int u = 0; u < DCTSIZE; ++u) map.sign[u] = mirrored && (u & 1) ? -1.0f : 1.0f;
    const Basis& basis = TheBasis();
    double m[DCTSIZE][2 * DCTSIZE] = {};
    for (int k = 0; k < DCTSIZE; ++k) {
        const int64_t block = position[k] / DCTSIZE - map.first;
        const int64_t offset = position[k] % DCTSIZE;
        for (int c = 0; c < DCTSIZE; ++c) {
            for (int u = 0; u < DCTSIZE; ++u) {
                m[c][block * DCTSIZE + u] += basis.at[k][c] * basis.at[offset][u];
            }
        }
    }
    for (int c = 0; c < DCTSIZE; ++c) {
        for (int i = 0; i < 2 * DCTSIZE; ++i) map.m[i][c] = static_cast<float>(m[c][i]);
    }
    return map;
}

using Frequencies = float[DCTSIZE][DCTSIZE];
using AxisRows = const float (*)[DCTSIZE];  // 8 rows of m: one source block's

// Bit k set where coefficient k of the block is not zero: most of a chroma
// block's coefficients are, and only the others are visited.
inline uint64_t NonZero(const JCOEF* block) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    uint64_t zeros = 0;
    for (int half = 0; half < 4; ++half) {
        const JCOEF* rows = block + half * 2 * DCTSIZE;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + DCTSIZE));
        const __m128i bytes = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
        zeros |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(bytes))} << (16 * half);
    }
    return ~zeros;
#else
    uint64_t set = 0;
    for (int k = 0; k < DCTSIZE2; ++k) set |= uint64_t{block[k] != 0} << k;
    return set;
#endif
}

// The lowest set bit's index, cleared from bits.
inline int TakeLowest(uint64_t& bits) {
    const int k = __builtin_ctzll(bits);
    bits &= bits - 1;
    return k;
}

// Source coefficient k of a block: its frequency along turned x and along
// turned y (an odd turn exchanges the source's vertical and horizontal).
inline void SplitFrequency(int k, bool odd, int& fx, int& fy) {
    const int u = k / DCTSIZE, v = k % DCTSIZE;  // vertical, horizontal
    fx = odd ? u : v;
    fy = odd ? v : u;
}

#if defined(__SSE2__)

template <int Lane>
inline __m128 Broadcast(__m128 v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(Lane, Lane, Lane, Lane));
}

// Lanes [4 half, 4 half + 4) of a block's row, as floats.
inline __m128 RowHalf(const JCOEF* row, int half) {
    const __m128i shorts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
    const __m128i spread =
        half == 0 ? _mm_unpacklo_epi16(shorts, shorts) : _mm_unpackhi_epi16(shorts, shorts);
    return _mm_cvtepi32_ps(_mm_srai_epi32(spread, 16));
}

// AddAlongX for an odd turn: source row u (vertical frequency u) holds
// turned x frequency u of every turned row, so each non-zero source row adds
// its 8 coefficients times row u of mx to the 8 turned rows at once. Each
// turned coefficient takes its terms in the same order as coefficient by
// coefficient (a zero coefficient adds a zero), so the sums are the same.
void AddRowsAlongX(const JCOEF* block, const float* steps, const float* signY, AxisRows mx,
                   Frequencies& out) {
    const uint64_t set = NonZero(block);
    if (set == 0) return;
    unsigned rows = 0;  // bit u: source row u holds a coefficient
    for (int u = 0; u < DCTSIZE; ++u) rows |= ((set >> (DCTSIZE * u)) & 0xFF) != 0 ? 1u << u : 0;
    for (int half = 0; half < 2; ++half) {
        const int c = 4 * half;  // the turned x frequencies this pass adds to
        __m128 sum[DCTSIZE];
        for (int v = 0; v < DCTSIZE; ++v) sum[v] = _mm_loadu_ps(&out[v][c]);
        for (unsigned left = rows; left != 0; left &= left - 1) {
            const int u = __builtin_ctz(left);
            const JCOEF* row = block + DCTSIZE * u;
            const float* step = steps + DCTSIZE * u;
            const __m128 low =
                _mm_mul_ps(_mm_mul_ps(RowHalf(row, 0), _mm_loadu_ps(step)), _mm_loadu_ps(signY));
            const __m128 high = _mm_mul_ps(_mm_mul_ps(RowHalf(row, 1), _mm_loadu_ps(step + 4)),
                                           _mm_loadu_ps(signY + 4));
            const __m128 m = _mm_loadu_ps(&mx[u][c]);
            sum[0] = _mm_add_ps(sum[0], _mm_mul_ps(Broadcast<0>(low), m));
            sum[1] = _mm_add_ps(sum[1], _mm_mul_ps(Broadcast<1>(low), m));
            sum[2] = _mm_add_ps(sum[2], _mm_mul_ps(Broadcast<2>(low), m));
            sum[3] = _mm_add_ps(sum[3], _mm_mul_ps(Broadcast<3>(low), m));
            sum[4] = _mm_add_ps(sum[4], _mm_mul_ps(Broadcast<0>(high), m));
            sum[5] = _mm_add_ps(sum[5], _mm_mul_ps(Broadcast<1>(high), m));
            sum[6] = _mm_add_ps(sum[6], _mm_mul_ps(Broadcast<2>(high), m));
            sum[7] = _mm_add_ps(sum[7], _mm_mul_ps(Broadcast<3>(high), m));
        }
        for (int v = 0; v < DCTSIZE; ++v) _mm_storeu_ps(&out[v][c], sum[v]);
    }
}

#endif

// The turned y axis in step with the source: each turned row takes its
// own source frequency, mixed along x only.
void AddAlongX(const JCOEF* block, const float* steps, bool odd, const float* signY, AxisRows mx,
               Frequencies& out) {
#if defined(__SSE2__)
    if (odd) return AddRowsAlongX(block, steps, signY, mx, out);
#endif
    for (uint64_t set = NonZero(block); set != 0;) {
        const int k = TakeLowest(set);
        int fx, fy;
        SplitFrequency(k, odd, fx, fy);
        const float g = block[k] * steps[k] * signY[fy];
        for (int c = 0; c < DCTSIZE; ++c) out[fy][c] += g * mx[fx][c];
    }
}

// The turned x axis in step with the source: mixed along y only.
void AddAlongY(const JCOEF* block, const float* steps, bool odd, const float* signX, AxisRows my,
               Frequencies& out) {
    for (uint64_t set = NonZero(block); set != 0;) {
        const int k = TakeLowest(set);
        int fx, fy;
        SplitFrequency(k, odd, fx, fy);
        const float g = block[k] * steps[k] * signX[fx];
        for (int c = 0; c < DCTSIZE; ++c) out[c][fx] += g * my[fy][c];
    }
}

// Mixed along both axes (a corner of the plane where both are shifted).
void AddBoth(const JCOEF* block, const float* steps, bool odd, AxisRows mx, AxisRows my,
             Frequencies& out) {
    for (uint64_t set = NonZero(block); set != 0;) {
        const int k = TakeLowest(set);
        int fx, fy;
        SplitFrequency(k, odd, fx, fy);
        const float f = block[k] * steps[k];
        for (int c = 0; c < DCTSIZE; ++c) {
            const float g = f * my[fy][c];
            for (int d = 0; d < DCTSIZE; ++d) out[c][d] += g * mx[fx][d];
        }
    }
}

// Rounds halves away from zero, as libjpeg's encoder does. A value past
// the coefficients' 16 bits is held at their limit, which no baseline table
// can code either.
void Quantise(const Frequencies& values, const float* inverseSteps, JCOEF* block) {
#if defined(__SSE2__)
    const __m128 signBit = _mm_set1_ps(-0.0f), half = _mm_set1_ps(0.5f);
    for (int r = 0; r < DCTSIZE; ++r) {
        __m128i whole[2];
        for (int i = 0; i < 2; ++i) {
            const __m128 q = _mm_mul_ps(_mm_loadu_ps(&values[r][4 * i]),
                                        _mm_loadu_ps(inverseSteps + DCTSIZE * r + 4 * i));
            // q + 0.5 with the sign of q (-0.0 + -0.5 truncates to 0 as +0.5 does).
            const __m128 rounding = _mm_or_ps(_mm_and_ps(q, signBit), half);
            whole[i] = _mm_cvttps_epi32(_mm_add_ps(q, rounding));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + DCTSIZE * r),
                         _mm_packs_epi32(whole[0], whole[1]));
    }
#else
    for (int k = 0; k < DCTSIZE2; ++k) {
        const float q = values[k / DCTSIZE][k % DCTSIZE] * inverseSteps[k];
        const float rounded = std::clamp(q + (q < 0.0f ? -0.5f : 0.5f), -32768.0f, 32767.0f);
        block[k] = static_cast<JCOEF>(static_cast<int>(rounded));
    }
#endif
}

}  // namespace

struct ChromaRegridder::Plan {
    bool odd = false;
    float inverseSteps[DCTSIZE2] = {};
    float sourceSteps[DCTSIZE2] = {};
    std::vector<AxisMap> mapsX, mapsY;
};

ChromaRegridder::ChromaRegridder(const ChromaRegrid& r) : regrid_(r) {
    const int turns = r.clockwiseQuarterTurns & 3;
    auto plan = std::make_unique<Plan>();
    plan->odd = (turns & 1) != 0;
    for (int k = 0; k < DCTSIZE2; ++k) {
        if (r.turnedSteps[k] == 0) return;
        plan->inverseSteps[k] = 1.0f / static_cast<float>(r.turnedSteps[k]);
        plan->sourceSteps[k] = r.sourceSteps[k];
    }
    // Turned x runs along the source's y for an odd turn, along its x
    // otherwise; a clockwise turn mirrors the source's y into turned x.
    const uint32_t validX = plan->odd ? r.sampleHeight : r.sampleWidth;
    const uint32_t validY = plan->odd ? r.sampleWidth : r.sampleHeight;
    const bool mirroredX = turns == 1 || turns == 2;
    const bool mirroredY = turns == 2 || turns == 3;
    plan->mapsX.resize(r.turnedWidth);
    plan->mapsY.resize(r.turnedHeight);
    for (JDIMENSION x = 0; x < r.turnedWidth; ++x) plan->mapsX[x] = MapAxis(x, mirroredX, validX);
    for (JDIMENSION y = 0; y < r.turnedHeight; ++y) plan->mapsY[y] = MapAxis(y, mirroredY, validY);
    plan_ = std::move(plan);
}

ChromaRegridder::~ChromaRegridder() = default;

void ChromaRegridder::Fill(JDIMENSION first, JDIMENSION count, JBLOCKARRAY rows) const {
    const Plan& p = *plan_;
    const BlockPlane& source = *regrid_.source;
    const JDIMENSION end = first + count, width = regrid_.turnedWidth;
    // In tiles: for an odd turn a turned row runs down the source's
    // columns, each block in another source row, so a whole turned row
    // would leave the caches before the next one came back to its rows.
    constexpr JDIMENSION kTile = 16;
    for (JDIMENSION tileY = first; tileY < end; tileY += kTile) {
        const JDIMENSION endY = std::min(tileY + kTile, end);
        for (JDIMENSION tileX = 0; tileX < width; tileX += kTile) {
            const JDIMENSION endX = std::min(tileX + kTile, width);
            for (JDIMENSION ty = tileY; ty < endY; ++ty) {
                const AxisMap& my = p.mapsY[ty];
                for (JDIMENSION tx = tileX; tx < endX; ++tx) {
                    const AxisMap& mx = p.mapsX[tx];
                    // [turned vertical][turned horizontal frequency]
                    alignas(16) Frequencies out = {};
                    for (int by = 0; by < my.blocks; ++by) {
                        for (int bx = 0; bx < mx.blocks; ++bx) {
                            const JDIMENSION alongX = mx.first + bx, alongY = my.first + by;
                            const JCOEF* block =
                                p.odd ? source.rows[alongX][alongY] : source.rows[alongY][alongX];
                            if (my.diagonal) {
                                AddAlongX(block, p.sourceSteps, p.odd, my.sign, &mx.m[bx * DCTSIZE],
                                          out);
                            } else if (mx.diagonal) {
                                AddAlongY(block, p.sourceSteps, p.odd, mx.sign, &my.m[by * DCTSIZE],
                                          out);
                            } else {
                                AddBoth(block, p.sourceSteps, p.odd, &mx.m[bx * DCTSIZE],
                                        &my.m[by * DCTSIZE], out);
                            }
                        }
                    }
                    Quantise(out, p.inverseSteps, rows[ty - first][tx]);
                }
            }
        }
    }
}

}  // namespace qx::img::jpeg
