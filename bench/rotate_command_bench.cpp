// The rotate command's loads of one EXIF photo through the toolkit's public
// interface, as it makes them: the load test, the information query, the
// comment read (a load and the ten carried slots), then the load it turns,
// the turn and the save. "kept" is the command as it runs; "evicted" loads a
// small other file before each load, so that no load finds the check of the
// one before it: what every load cost without the kept check.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_photos.h"
#include "imaging_internal.h"

namespace {

namespace fs = std::filesystem;

std::string Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

void CommandLoads(benchmark::State& state, const qx::bench::BenchPhoto& photo, bool evicted) {
    const fs::path folder =
        fs::temp_directory_path() / ("qx-command-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string path = Write(folder / "photo.jpg", qx::bench::MakeBenchPhoto(photo));
    qx::img::test::JpegOptions small;
    const std::string other =
        Write(folder / "other.jpg", qx::img::test::MakePhotoJpeg(16, 16, small));
    const std::string out = (folder / "turned.jpg").string();
    auto evict = [&] {
        if (!evicted) return;
        ImgBitmap bitmap;
        bitmap.Load(other.c_str());
    };
    for (auto _ : state) {
        bool ok = true;
        evict();
        ImgBitmap bitmap;
        ok &= bitmap.Load(path.c_str(), 0, 4) == kImgSuccess;
        ImgFile file;
        file.SetFileName(path.c_str());
        ImgFileInfo info{};
        file.GetInfo(&info, 1);
        bitmap.Free();
        evict();
        {
            ImgBitmap comments;
            ok &= comments.Load(path.c_str(), 0, 4) == kImgSuccess;
            for (const int slot : {3, 5, 6, 22, 35, 162, 32, 34, 33, 30}) {
                benchmark::DoNotOptimize(comments.File().ReadComment(slot, nullptr));
            }
        }
        evict();
        ok &= bitmap.Load(path.c_str(), 0, 4) == kImgSuccess;
        ok &= bitmap.Rotate(9000, 1, 0) == kImgSuccess;
        ok &= bitmap.Save(out.c_str(), info.formatCode, 0, 2, 0, 0) == kImgSuccess;
        if (!ok) {
            state.SkipWithError("the command's road failed");
            break;
        }
    }
    fs::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
    for (const auto& photo : qx::bench::kPhotos) {
        for (const bool evicted : {false, true}) {
            const std::string name = std::string("CommandLoads/") + std::string(photo.name) +
                                     (evicted ? "/evicted" : "/kept");
            benchmark::RegisterBenchmark(name.c_str(), CommandLoads, photo, evicted)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(3.0);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
