// Load, clockwise quarter turn and save of a 4000 x 3000 photo, at the codec
// level and in memory: the lazy load (the whole file checked, no pixels),
// then the save from the source's coefficients where the turn is lossless,
// luma-exact for the 4:2:0 photo (its luma coefficients turned, its chroma
// re-encoded), and, for comparison, that photo re-encoded whole from its
// decoded, turned pixels.
#include <benchmark/benchmark.h>

#include <memory>
#include <utility>

#include "bench_photos.h"
#include "codec.h"
#include "codecs/jpeg/luma_exact_turn.h"
#include "format_codes.h"

namespace {

using qx::img::Picture;

void LoadTurnSave(benchmark::State& state, const qx::bench::BenchPhoto& photo, bool lumaExact) {
    qx::img::jpeg::AllowLumaExactTurn(lumaExact);
    const auto file =
        std::make_shared<const std::vector<uint8_t>>(qx::bench::MakeBenchPhoto(photo));
    const qx::img::Codec& codec = qx::img::JpegCodec();
    qx::img::FileFacts facts;
    if (!codec.ReadFacts(*file, facts)) {
        state.SkipWithError("the photo cannot be read");
        return;
    }
    qx::img::CommentSet comments;
    comments[5] = qx::img::CommentValue{'Q', 'X', 0};
    size_t saved = 0;
    for (auto _ : state) {
        Picture picture;
        if (!codec.Decode(*file, picture, false)) {
            state.SkipWithError("load failed");
            break;
        }
        std::swap(picture.width, picture.height);
        std::swap(picture.dpiX, picture.dpiY);
        const qx::img::SourceFile source{facts.formatCode, file};
        qx::img::SaveRequest request;
        request.formatCode = facts.formatCode;
        request.quality = 2;
        request.comments = &comments;
        request.source = &source;
        request.quarterTurnsSinceLoad = 1;
        std::vector<uint8_t> out;
        if (!codec.Encode(picture, request, out)) {
            state.SkipWithError("save failed");
            break;
        }
        saved = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["file_MB"] = static_cast<double>(file->size()) / 1e6;
    state.counters["saved_MB"] = static_cast<double>(saved) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    for (const auto& photo : qx::bench::kPhotos) {
        const std::string name = std::string("LoadTurnSave/") + std::string(photo.name);
        if (photo.lossless) {
            benchmark::RegisterBenchmark((name + "/lossless").c_str(), LoadTurnSave, photo, true)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(3.0);
            continue;
        }
        benchmark::RegisterBenchmark((name + "/luma-exact").c_str(), LoadTurnSave, photo, true)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(3.0);
        benchmark::RegisterBenchmark((name + "/re-encoded").c_str(), LoadTurnSave, photo, false)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(3.0);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
