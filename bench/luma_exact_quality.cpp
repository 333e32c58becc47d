// luma_exact_quality [PHOTO]: how close the turns of the 4:2:0 benchmark photo
// (or a JPEG file whose luma blocks stay whole but whose chroma blocks do not)
// come to a reference turn: the photo decoded, then its pixels turned. Prints
// the PSNR of the whole picture and of its luma for the luma-exact turn and
// for the full re-encode, and each one's CPU time (best of five).
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>

#include "bench_photos.h"
#include "codec.h"
#include "codecs/jpeg/luma_exact_turn.h"
#include "codecs/jpeg/save_route.h"
#include "jpeg_fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Load without pixels, a clockwise quarter turn and the save, as the rotate
// command's toolkit calls do them.
bool Turn(const std::shared_ptr<const Bytes>& file, Bytes& out) {
    const qx::img::Codec& codec = qx::img::JpegCodec();
    qx::img::FileFacts facts;
    qx::img::Picture picture;
    if (!codec.ReadFacts(*file, facts) || !codec.Decode(*file, picture, false)) return false;
    std::swap(picture.width, picture.height);
    const qx::img::SourceFile source{facts.formatCode, file};
    qx::img::SaveRequest request;
    request.formatCode = facts.formatCode;
    request.quality = 2;
    request.source = &source;
    request.quarterTurnsSinceLoad = 1;
    out.clear();
    return codec.Encode(picture, request, out);
}

struct Decoded {
    Bytes rgb;
    int width = 0, height = 0;
};

bool Decode(const Bytes& file, Decoded& d) {
    int channels = 0;
    return qx::img::test::DecodeWithTurbo(file, d.rgb, d.width, d.height, channels) &&
           channels == 3;
}

Decoded TurnedClockwise(const Decoded& d) {
    Decoded t;
    t.width = d.height;
    t.height = d.width;
    t.rgb.resize(d.rgb.size());
    for (int y = 0; y < t.height; ++y) {
        for (int x = 0; x < t.width; ++x) {
            const uint8_t* from = &d.rgb[(size_t(d.height - 1 - x) * d.width + y) * 3];
            std::copy(from, from + 3, &t.rgb[(size_t(y) * t.width + x) * 3]);
        }
    }
    return t;
}

double Psnr(double squaredError, size_t count) {
    const double mse = squaredError / static_cast<double>(count);
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Whole-picture PSNR over R, G and B, and the PSNR of the luma (BT.601).
std::pair<double, double> Compare(const Decoded& a, const Decoded& b) {
    double all = 0, luma = 0;
    for (size_t i = 0; i + 2 < a.rgb.size() && i + 2 < b.rgb.size(); i += 3) {
        double ya = 0, yb = 0;
        for (int k = 0; k < 3; ++k) {
            const double d = double(a.rgb[i + k]) - double(b.rgb[i + k]);
            all += d * d;
        }
        ya = 0.299 * a.rgb[i] + 0.587 * a.rgb[i + 1] + 0.114 * a.rgb[i + 2];
        yb = 0.299 * b.rgb[i] + 0.587 * b.rgb[i + 1] + 0.114 * b.rgb[i + 2];
        luma += (ya - yb) * (ya - yb);
    }
    return {Psnr(all, a.rgb.size()), Psnr(luma, a.rgb.size() / 3)};
}

}  // namespace

int main(int argc, char** argv) {
    Bytes bytes;
    if (argc > 1) {
        std::ifstream in(argv[1], std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    } else {
        bytes = qx::bench::MakeBenchPhoto(qx::bench::kPhotos[1]);  // exif-420
    }
    const auto file = std::make_shared<const Bytes>(std::move(bytes));
    Decoded original;
    if (!Decode(*file, original)) {
        std::fprintf(stderr, "luma_exact_quality: not a colour JPEG\n");
        return 1;
    }
    const Decoded reference = TurnedClockwise(original);
    std::printf("%d x %d, %zu bytes\n", original.width, original.height, file->size());
    for (bool lumaExact : {true, false}) {
        qx::img::jpeg::AllowLumaExactTurn(lumaExact);
        Bytes out;
        double best = 1e9;
        for (int run = 0; run < 5; ++run) {
            const double start = CpuSeconds();
            if (!Turn(file, out)) {
                std::fprintf(stderr, "luma_exact_quality: the turn failed\n");
                return 1;
            }
            best = std::min(best, CpuSeconds() - start);
        }
        const bool tookIt =
            qx::img::jpeg::LastSaveRoute() == qx::img::jpeg::SaveRoute::LumaExactTurn;
        Decoded turned;
        if (!Decode(out, turned) || turned.width != reference.width) return 1;
        const auto [all, luma] = Compare(reference, turned);
        std::printf("%-11s PSNR %.2f dB (luma %.2f dB), %zu bytes, CPU %.1f ms\n",
                    lumaExact ? (tookIt ? "luma-exact" : "(not taken)") : "re-encoded", all, luma,
                    out.size(), best * 1e3);
    }
    return 0;
}
