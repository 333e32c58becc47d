// The chroma regrid against the long way round: the source blocks decoded
// to samples, the samples turned (the plane's edge repeated past its last
// sample), and the turned blocks transformed and quantised again, all in
// double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "codecs/jpeg/chroma_regrid.h"

namespace qx::img::jpeg {
namespace {

double Basis(int x, int u) {
    const double scale = u == 0 ? std::sqrt(0.125) : 0.5;
    return scale * std::cos((2 * x + 1) * u * std::acos(-1.0) / 16);
}

struct Plane {
    uint32_t width = 0, height = 0;  // samples
    std::vector<JBLOCK> blocks;
    BlockPlane rows;

    Plane(uint32_t w, uint32_t h, JDIMENSION blocksWide, JDIMENSION blocksHigh)
        : width(w), height(h), blocks(size_t{blocksWide} * blocksHigh) {
        rows.width = blocksWide;
        rows.height = blocksHigh;
        for (JDIMENSION y = 0; y < blocksHigh; ++y) rows.rows.push_back(&blocks[y * blocksWide]);
    }
    // The decoded sample at (x, y), steps applied.
    double Sample(uint32_t x, uint32_t y, const UINT16* steps) const {
        const JCOEF* block = rows.rows[y / DCTSIZE][x / DCTSIZE];
        double sum = 0;
        for (int v = 0; v < DCTSIZE; ++v) {
            for (int u = 0; u < DCTSIZE; ++u) {
                sum += Basis(int(x % DCTSIZE), u) * Basis(int(y % DCTSIZE), v) *
                       block[v * DCTSIZE + u] * steps[v * DCTSIZE + u];
            }
        }
        return sum;
    }
};

// The turned block (bx, by) the long way, divided by the steps, not rounded.
void ReferenceBlock(const Plane& source, const UINT16* sourceSteps, int turns, JDIMENSION bx,
                    JDIMENSION by, const UINT16* turnedSteps, double* out) {
    const bool odd = (turns & 1) != 0;
    const int64_t validX = odd ? source.height : source.width;
    const int64_t validY = odd ? source.width : source.height;
    const bool mirroredX = turns == 1 || turns == 2, mirroredY = turns == 2 || turns == 3;
    double samples[DCTSIZE][DCTSIZE];
    for (int y = 0; y < DCTSIZE; ++y) {
        for (int x = 0; x < DCTSIZE; ++x) {
            const int64_t tx = int64_t{bx} * DCTSIZE + x, ty = int64_t{by} * DCTSIZE + y;
            const int64_t alongX =
                std::clamp<int64_t>(mirroredX ? validX - 1 - tx : tx, 0, validX - 1);
            const int64_t alongY =
                std::clamp<int64_t>(mirroredY ? validY - 1 - ty : ty, 0, validY - 1);
            samples[y][x] = odd ? source.Sample(uint32_t(alongY), uint32_t(alongX), sourceSteps)
                                : source.Sample(uint32_t(alongX), uint32_t(alongY), sourceSteps);
        }
    }
    for (int v = 0; v < DCTSIZE; ++v) {
        for (int u = 0; u < DCTSIZE; ++u) {
            double sum = 0;
            for (int y = 0; y < DCTSIZE; ++y) {
                for (int x = 0; x < DCTSIZE; ++x) sum += Basis(x, u) * Basis(y, v) * samples[y][x];
            }
            out[v * DCTSIZE + u] = sum / turnedSteps[v * DCTSIZE + u];
        }
    }
}

TEST(ChromaRegrid, EveryTurnMatchesTheSamplesTurnedAndTransformedAgain) {
    // 141 x 37 samples: neither side whole blocks, and more blocks in a row
    // than one tile of the regrid holds.
    Plane source(141, 37, 18, 5);
    std::mt19937 random(7);
    for (JBLOCK& block : source.blocks) {
        for (int k = 0; k < DCTSIZE2; ++k) {
            // Mostly zeros, as in chroma; whole rows of zeros too.
            const bool kept = k < 3 || (k / DCTSIZE != 5 && random() % 4 == 0);
            block[k] = kept ? static_cast<JCOEF>(int(random() % 41) - 20) : 0;
        }
    }
    UINT16 sourceSteps[DCTSIZE2];
    for (int k = 0; k < DCTSIZE2; ++k) sourceSteps[k] = static_cast<UINT16>(2 + (k * 5) % 11);
    for (int turns = 0; turns < 4; ++turns) {
        SCOPED_TRACE(turns);
        const bool odd = (turns & 1) != 0;
        // The photo's own steps, transposed with an odd turn.
        UINT16 turnedSteps[DCTSIZE2];
        for (int k = 0; k < DCTSIZE2; ++k) {
            turnedSteps[k] =
                odd ? sourceSteps[(k % DCTSIZE) * DCTSIZE + k / DCTSIZE] : sourceSteps[k];
        }
        ChromaRegrid regrid;
        regrid.source = &source.rows;
        regrid.sampleWidth = source.width;
        regrid.sampleHeight = source.height;
        regrid.sourceSteps = sourceSteps;
        regrid.clockwiseQuarterTurns = turns;
        regrid.turnedWidth = odd ? 5 : 18;
        regrid.turnedHeight = odd ? 18 : 5;
        regrid.turnedSteps = turnedSteps;
        ChromaRegridder regridder(regrid);
        ASSERT_TRUE(regridder.Ready());
        // Filled in bands of 3 rows, the last one short.
        std::vector<JBLOCK> turned(size_t{regrid.turnedWidth} * regrid.turnedHeight);
        for (JDIMENSION first = 0; first < regrid.turnedHeight; first += 3) {
            const JDIMENSION count = std::min<JDIMENSION>(3, regrid.turnedHeight - first);
            std::vector<JBLOCKROW> band;
            for (JDIMENSION y = 0; y < count; ++y) {
                band.push_back(&turned[(first + y) * size_t{regrid.turnedWidth}]);
            }
            regridder.Fill(first, count, band.data());
        }
        // Rounded halves away from zero; a value on a half (the edge's
        // repeated samples make many) may go either way in single precision.
        int wrong = 0;
        for (JDIMENSION by = 0; by < regrid.turnedHeight; ++by) {
            for (JDIMENSION bx = 0; bx < regrid.turnedWidth; ++bx) {
                double expected[DCTSIZE2];
                ReferenceBlock(source, sourceSteps, turns, bx, by, turnedSteps, expected);
                const JCOEF* got = turned[by * size_t{regrid.turnedWidth} + bx];
                for (int k = 0; k < DCTSIZE2; ++k) {
                    const double q = expected[k];
                    const bool onHalf = std::abs(std::abs(q - std::trunc(q)) - 0.5) < 1e-3;
                    const bool right = onHalf ? got[k] == std::floor(q) || got[k] == std::ceil(q)
                                              : got[k] == std::lround(q);
                    if (!right) {
                        ADD_FAILURE() << "block " << bx << "," << by << " coefficient " << k << ": "
                                      << got[k] << " for " << q;
                        if (++wrong == 5) return;
                    }
                }
            }
        }
    }
}

TEST(ChromaRegrid, AZeroStepIsRefused) {
    Plane source(12, 12, 2, 2);
    UINT16 steps[DCTSIZE2], turnedSteps[DCTSIZE2];
    for (int k = 0; k < DCTSIZE2; ++k) steps[k] = turnedSteps[k] = 1;
    turnedSteps[9] = 0;
    ChromaRegrid regrid{&source.rows, 12, 12, steps, 1, 2, 2, turnedSteps};
    EXPECT_FALSE(ChromaRegridder(regrid).Ready());
}

}  // namespace
}  // namespace qx::img::jpeg
