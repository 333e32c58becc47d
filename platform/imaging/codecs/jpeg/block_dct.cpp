#include "codecs/jpeg/block_dct.h"

#include <cmath>

namespace qx::img::jpeg {

namespace {

// The orthonormal DCT-II basis JPEG uses: basis[x][u] = C(u)/2 cos((2x+1)u pi/16),
// C(0) = 1/sqrt(2). A block's samples are B F B^T of its coefficients F, and
// F is B^T f B of its samples f. Both passes are plain 8-wide multiply-adds,
// which the compiler turns into vector code.
struct Basis {
    float at[DCTSIZE][DCTSIZE];  // at[x][u]
    float transposed[DCTSIZE][DCTSIZE];
};

Basis MakeBasis() {
    Basis b{};
    const double pi = std::acos(-1.0);
    for (int x = 0; x < DCTSIZE; ++x) {
        for (int u = 0; u < DCTSIZE; ++u) {
            const double scale = u == 0 ? std::sqrt(0.125) : 0.5;
            const auto value = static_cast<float>(scale * std::cos((2 * x + 1) * u * pi / 16));
            b.at[x][u] = value;
            b.transposed[u][x] = value;
        }
    }
    return b;
}

// Made when the first block needs it, not when the module starts.
const Basis& TheBasis() {
    static const Basis basis = MakeBasis();
    return basis;
}

uint8_t ToSample(float value) {
    const float shifted = value + 128.5f;
    if (shifted <= 0.0f) return 0;
    if (shifted >= 255.0f) return 255;
    return static_cast<uint8_t>(shifted);
}

JCOEF Quantise(float value, float inverseStep) {
    const float q = value * inverseStep;
    return static_cast<JCOEF>(q >= 0.0f ? static_cast<int>(q + 0.5f) : -static_cast<int>(0.5f - q));
}

}  // namespace

bool MakeQuantSteps(const UINT16* quantval, QuantSteps& steps) {
    for (int k = 0; k < DCTSIZE2; ++k) {
        if (quantval[k] == 0) return false;
        steps.step[k] = quantval[k];
        steps.inverse[k] = 1.0f / static_cast<float>(quantval[k]);
    }
    return true;
}

void DecodeBlock(const JCOEF* coefficients, const QuantSteps& steps, uint8_t* out, size_t stride) {
    // Vertical pass: rows[y][v] = sum over u of basis[y][u] F[u][v]. Rows of
    // F that are all zero (most of a chroma block's) cost nothing.
    const Basis& basis = TheBasis();
    float rows[DCTSIZE][DCTSIZE] = {};
    for (int u = 0; u < DCTSIZE; ++u) {
        const JCOEF* in = coefficients + u * DCTSIZE;
        bool any = false;
        for (int v = 0; v < DCTSIZE; ++v) any |= in[v] != 0;
        if (!any) continue;
        float f[DCTSIZE];
        for (int v = 0; v < DCTSIZE; ++v) f[v] = in[v] * steps.step[u * DCTSIZE + v];
        for (int y = 0; y < DCTSIZE; ++y) {
            const float b = basis.at[y][u];
            for (int v = 0; v < DCTSIZE; ++v) rows[y][v] += b * f[v];
        }
    }
    // Horizontal pass: sample[y][x] = sum over v of rows[y][v] basis[x][v].
    for (int y = 0; y < DCTSIZE; ++y) {
        float s[DCTSIZE] = {};
        for (int v = 0; v < DCTSIZE; ++v) {
            const float r = rows[y][v];
            for (int x = 0; x < DCTSIZE; ++x) s[x] += r * basis.transposed[v][x];
        }
        uint8_t* row = out + stride * static_cast<size_t>(y);
        for (int x = 0; x < DCTSIZE; ++x) row[x] = ToSample(s[x]);
    }
}

void EncodeBlock(const uint8_t* samples, size_t stride, const QuantSteps& steps,
                 JCOEF* coefficients) {
    // Vertical pass: columns[u][x] = sum over y of basis[y][u] (f[y][x] - 128).
    const Basis& basis = TheBasis();
    float columns[DCTSIZE][DCTSIZE] = {};
    for (int y = 0; y < DCTSIZE; ++y) {
        const uint8_t* in = samples + stride * static_cast<size_t>(y);
        float f[DCTSIZE];
        for (int x = 0; x < DCTSIZE; ++x) f[x] = static_cast<float>(in[x]) - 128.0f;
        for (int u = 0; u < DCTSIZE; ++u) {
            const float b = basis.at[y][u];
            for (int x = 0; x < DCTSIZE; ++x) columns[u][x] += b * f[x];
        }
    }
    // Horizontal pass: F[u][v] = sum over x of columns[u][x] basis[x][v].
    for (int u = 0; u < DCTSIZE; ++u) {
        float s[DCTSIZE] = {};
        for (int x = 0; x < DCTSIZE; ++x) {
            const float c = columns[u][x];
            for (int v = 0; v < DCTSIZE; ++v) s[v] += c * basis.at[x][v];
        }
        for (int v = 0; v < DCTSIZE; ++v) {
            coefficients[u * DCTSIZE + v] = Quantise(s[v], steps.inverse[u * DCTSIZE + v]);
        }
    }
}

}  // namespace qx::img::jpeg
