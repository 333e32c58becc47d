// qximg: the toolkit from the command line.
//   qximg info FILE          format code, size, depth and the carried comments
//   qximg rotate FILE [OUT]  a clockwise quarter turn, saved in the format read
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "format_codes.h"
#include "imaging_internal.h"

namespace {

// The comments the rotate command carries, in its order, and how to show them.
enum class Form { Text, Rational, Uint16, Byte, Int16 };
// type is the code passed to ReadComment, name is only printed, and form selects how Shown renders
// the bytes.
struct CarriedSlot {
    int type;
    const char* name;
    Form form;
};
// Info walks this table in order and skips any slot ReadSlot does not find, so this order is the
// output order.
constexpr CarriedSlot kCarriedSlots[] = {
    {3, "ImageDescription", Form::Text},
    {5, "Make", Form::Text},
    {6, "Model", Form::Text},
    {22, "DateTimeOriginal", Form::Text},
    {35, "ExposureTime", Form::Rational},
    {162, "ISOSpeedRatings", Form::Uint16},
    {32, "Flash", Form::Byte},
    {34, "FNumber", Form::Rational},
    {33, "FocalLength", Form::Rational},
    {30, "MeteringMode", Form::Int16},
};

// Little-endian: bytes 01 00 00 00 give 1, and 00 01 00 00 give 256.
uint32_t Le32(const uint8_t* p) {
    return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// Reads one slot through a buffer object, as the rotate command does: a
// global memory block in the Windows lanes, plain memory elsewhere.
bool ReadSlot(ImgFile& file, int type, std::vector<uint8_t>& value) {
    // A first call with a null buffer only reports the size; zero or a negative result (no such
    // comment, or an error) ends the read here.
    const int size = file.ReadComment(type, nullptr);
    if (size <= 0) return false;
    ImgBuffer buffer;
#ifdef _WIN32
    // The block is zero-filled and as large as the reported size, and the buffer only borrows it;
    // the non-Windows vector likewise lives until the function returns, so the handle stays valid
    // through Lock.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(size));
    if (block == nullptr) return false;
    buffer.SetHandle(block, static_cast<uint32_t>(size));
#else
    std::vector<uint8_t> block(static_cast<size_t>(size), 0);
    buffer.SetHandle(block.data(), static_cast<uint32_t>(size));
#endif
    // The second call fills the buffer; only the count it reports is copied out, which may be less
    // than the size asked for.
    const int delivered = file.ReadComment(type, &buffer);
    if (delivered > 0) {
        const auto* data = static_cast<const uint8_t*>(buffer.Lock());
        if (data != nullptr) value.assign(data, data + delivered);
        buffer.Unlock();
    }
#ifdef _WIN32
    // The buffer lets go of the handle before the block is freed, so it never holds a freed block.
    buffer.SetHandle(nullptr, 0);
    GlobalFree(block);
#endif
    // True only with at least one byte, so Shown is never given an empty value; the Byte case
    // reads v[0] without a size check and relies on this.
    return delivered > 0 && !value.empty();
}

// Text stops at the first zero byte; Rational prints two little-endian 32-bit numbers as n/d (1
// and 250 give "1/250"); a value too short for its form falls through to a byte count.
std::string Shown(const CarriedSlot& slot, const std::vector<uint8_t>& v) {
    char text[64];
    switch (slot.form) {
        case Form::Text: {
            std::string quoted(1, '"');
            quoted.append(v.begin(), std::find(v.begin(), v.end(), uint8_t{0}));
            quoted.push_back('"');
            return quoted;
        }
        case Form::Rational:
            if (v.size() < 8) break;
            std::snprintf(text, sizeof text, "%" PRIu32 "/%" PRIu32, Le32(v.data()),
                          Le32(v.data() + 4));
            return text;
        case Form::Uint16:
            if (v.size() < 2) break;
            return std::to_string(v[0] | (unsigned{v[1]} << 8));
        case Form::Int16:
            if (v.size() < 2) break;
            // The 16 bits are reinterpreted as signed: bytes FF FF give -1, not 65535.
            return std::to_string(static_cast<int16_t>(v[0] | (v[1] << 8)));
        case Form::Byte:
            std::snprintf(text, sizeof text, "0x%02x", v[0]);
            return text;
    }
    std::snprintf(text, sizeof text, "(%zu bytes)", v.size());
    return text;
}

// When GetInfo fails, the code is printed and the exit status is 1, and no comments are read.
int Info(const char* path) {
    ImgFile file;
    file.SetFileName(path);
    ImgFileInfo info{};
    const int result = file.GetInfo(&info, 1);
    if (result != kImgSuccess) {
        std::printf("result %d\n", result);
        return 1;
    }
    std::printf("format %d\nwidth %d\nheight %d\nbits %d\n", info.formatCode, info.width,
                info.height, info.bitsPerPixel);
    for (const CarriedSlot& slot : kCarriedSlots) {
        std::vector<uint8_t> value;
        if (!ReadSlot(file, slot.type, value)) continue;
        std::printf("comment %d %s %s\n", slot.type, slot.name, Shown(slot, value).c_str());
    }
    return 0;
}

// Each step runs only while the previous one succeeded, and the last code is printed. 9000 is one
// clockwise quarter turn in the interface's angle units, where 18000 is a half turn.
int Rotate(const char* path, const char* out) {
    ImgFile file;
    file.SetFileName(path);
    ImgFileInfo info{};
    int result = file.GetInfo(&info, 1);
    ImgBitmap bitmap;
    if (result == kImgSuccess) result = bitmap.Load(path, 0, 4);
    if (result == kImgSuccess) result = bitmap.Rotate(9000, 1, 0);
    if (result == kImgSuccess) {
        // The TIFF variants read from the file are all saved under the general TIFF code.
        int code = info.formatCode;
        if (code == qx::img::kFormatTiffLzw || code == qx::img::kFormatTiffPackBits ||
            code == qx::img::kFormatTiffOther) {
            code = qx::img::kFormatTiff;
        }
        result = bitmap.Save(out, code, 0, 2, 0, 0);
    }
    std::printf("result %d\n", result);
    return result == kImgSuccess ? 0 : 1;
}

}  // namespace

// rotate without OUT writes back over FILE; any other argument list prints usage and exits with 2.
int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "info") == 0) return Info(argv[2]);
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "rotate") == 0) {
        return Rotate(argv[2], argc == 4 ? argv[3] : argv[2]);
    }
    std::fprintf(stderr, "usage: qximg info FILE\n       qximg rotate FILE [OUT]\n");
    return 2;
}
