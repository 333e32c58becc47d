// Writes the seed inputs of stored_printer_fuzz into SEEDS, and empties
// CORPUS, where libFuzzer keeps what it finds during one run.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "stored_printer.h"

namespace {

// Stores a little-endian 16-bit word; any bits above 16 are dropped.
void PutWord(std::string& bytes, size_t at, size_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

// `stored` zero bytes with the name at the start; stored must reach past dmDriverExtra so that
// both words land inside.
std::string DevMode(const std::string& name, size_t stored, size_t size, size_t extra) {
    std::string bytes(stored, '\0');
    bytes.replace(0, name.size(), name);
    PutWord(bytes, qx::printer::kDevModeSizeOffset, size);
    PutWord(bytes, qx::printer::kDevModeDriverExtraOffset, extra);
    return bytes;
}

// Offsets 8, 17 and 27: "winspool" and its NUL end at 16, and "QX_Colour" and its NUL end at 26,
// so the record is 33 bytes.
std::string DevNames() {
    std::string bytes(8, '\0');
    PutWord(bytes, 0, 8);
    PutWord(bytes, 2, 17);
    PutWord(bytes, 4, 27);
    return bytes + "winspool" + '\0' + "QX_Colour" + '\0' + "Ne00:" + '\0';
}

// The fuzz input: the DEVMODE's size in two bytes, the DEVMODE, then the
// DEVNAMES.
std::string Input(const std::string& settings, const std::string& names) {
    std::string size(2, '\0');
    PutWord(size, 0, settings.size());
    return size + settings + names;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: stored_printer_fuzz_seeds SEEDS CORPUS\n");
        return 2;
    }
    namespace fs = std::filesystem;
    // Both directories are emptied and made again, so no seed or finding from an earlier run
    // remains.
    fs::remove_all(argv[1]);
    fs::remove_all(argv[2]);
    fs::create_directories(argv[1]);
    fs::create_directories(argv[2]);
    // "driver-bytes" stores 220 = 156 + 64. "claims-more" claims 456 against 156 stored.
    // "name-field-only" names QX_Small in 32 bytes, too short for the head. "no-nul" has no NUL in
    // its name field, and its 20 DEVNAMES bytes cut off the device text and leave the output
    // offset past the end.
    const struct {
        const char* name;
        std::string input;
    } seeds[] = {
        {"whole", Input(DevMode("QX_Colour", 156, 156, 0), DevNames())},
        {"driver-bytes", Input(DevMode("QX_Photo", 220, 156, 64), DevNames())},
        {"claims-more", Input(DevMode("QX_Mono", 156, 156, 300), DevNames())},
        {"name-field-only", Input(std::string("QX_Small") + std::string(24, '\0'), DevNames())},
        {"no-nul", Input(std::string(48, 'Q'), DevNames().substr(0, 20))},
    };
    for (const auto& seed : seeds) {
        // Writes each seed, unchanged, as a file of its own name under SEEDS.
        std::ofstream((fs::path(argv[1]) / seed.name), std::ios::binary) << seed.input;
    }
    return 0;
}
