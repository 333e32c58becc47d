#include "save_table.h"

#include <algorithm>
#include <iterator>

namespace qx::rotate {

namespace {
// Written back in the code they were read in.
constexpr int kSameCode[] = {3, 6, 14, 17, 74, 84, 86, 94, 96, 97};
// The plain JPEG codes: re-encoded, when they must be, at the highest fidelity.
constexpr int kSameCodeBest[] = {10, 21, 23};
// Every TIFF compression is written back uncompressed, the one TIFF code the
// toolkit writes.
constexpr int kTiffCodes[] = {80, 81, 82, 83};
constexpr int kTiffSaved = 80;

bool Holds(const auto& codes, int code) {
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}
}  // namespace

std::optional<PlainSave> PlainSaveFor(int code) {
    if (Holds(kSameCode, code)) return PlainSave{code, 0};
    if (Holds(kSameCodeBest, code)) return PlainSave{code, 2};
    if (Holds(kTiffCodes, code)) return PlainSave{kTiffSaved, 0};
    return std::nullopt;
}

}  // namespace qx::rotate
