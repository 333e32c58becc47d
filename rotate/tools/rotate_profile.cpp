// rotate_profile PHOTO [ROUNDS] [MODULE]: where the time of one photo goes on
// the rotate command's road, step by step, in the build it runs in (under
// Wine for the Windows lanes, with the toolkit compiled as the module has it).
//
// Each round turns a fresh copy of PHOTO (an EXIF JPEG) as the command does:
// the load and its check, the format query, the comment read, the audio
// test, the turn, the save (encode, write, flush and replace), the comments
// cleared. A small other photo is loaded between rounds, so no round finds
// the check of the one before. The write and replace are timed once more on
// their own, with the saved bytes, so the save splits into encode and write.
// With MODULE (Windows only), the module's load and unload are timed too.
//
// Prints, per step, the wall time of the first round (a cold start: first
// allocations, first page faults) and the fastest and median of the others,
// and the mean CPU time of the others, in milliseconds; then the process's
// CPU time per photo.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <ctime>
#endif

#include "comment_carry.h"
#include "exif.h"
#include "imaging_internal.h"
#include "jpeg_fixtures.h"
#include "whole_file.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

#ifdef _WIN32
double Seconds(const FILETIME& t) {
    return static_cast<double>((uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime) * 1e-7;
}
#endif

double CpuSeconds() {
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    return Seconds(kernel) + Seconds(user);
#else
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
#endif
}

// This thread's CPU time. Under Wine it advances in the kernel's ticks (10 ms),
// so one step's figure is a sample: only the mean over many rounds tells.
double ThreadCpuSeconds() {
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
    return Seconds(kernel) + Seconds(user);
#else
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
#endif
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

struct Step {
    const char* name;
    std::vector<double> ms;   // wall time, one per round, the first one cold
    std::vector<double> cpu;  // this thread's CPU time, likewise
};

class Timer {
  public:
    explicit Timer(Step& step) : step_(step), cpuStart_(ThreadCpuSeconds()), start_(Clock::now()) {}
    ~Timer() {
        step_.ms.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start_).count());
        step_.cpu.push_back((ThreadCpuSeconds() - cpuStart_) * 1e3);
    }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

  private:
    Step& step_;
    double cpuStart_;
    Clock::time_point start_;
};

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: rotate_profile PHOTO [ROUNDS] [MODULE]\n");
        return 2;
    }
    const std::vector<uint8_t> photo = ReadAll(argv[1]);
    const int rounds = argc > 2 ? std::max(2, std::atoi(argv[2])) : 11;
    const fs::path folder = fs::temp_directory_path() / "qx-rotate-profile";
    fs::create_directories(folder);
    const std::string path = (folder / "photo.jpg").string();
    const std::string other = (folder / "other.jpg").string();
    const std::string rewritten = (folder / "rewritten.jpg").string();
    // Something else to load between rounds.
    WriteAll(other, qx::img::test::MakePhotoJpeg(16, 16, {}));

    Step moduleLoad{"module load and unload", {}, {}};
    Step load{"load and its check", {}, {}};
    Step info{"format query", {}, {}};
    Step comments{"comment read (ten slots)", {}, {}};
    Step audio{"audio test (CExif::AudioPresent)", {}, {}};
    Step turn{"turn", {}, {}};
    Step save{"save: encode, write, flush, replace", {}, {}};
    Step write{"  of which write, flush, replace", {}, {}};
    Step clear{"comments cleared", {}, {}};
    Step total{"whole photo", {}, {}};

    double cpu = 0;
    for (int round = 0; round < rounds; ++round) {
        WriteAll(path, photo);
        {
            ImgBitmap evict;
            evict.Load(other.c_str(), 0, 4);
        }
#ifdef _WIN32
        if (argc > 3) {
            Timer timer(moduleLoad);
            if (HMODULE module = LoadLibraryA(argv[3])) FreeLibrary(module);
        }
#endif
        const double cpuStart = CpuSeconds();
        bool ok = true;
        {
            Timer whole(total);
            ImgBitmap bitmap;
            {
                Timer t(load);
                ok &= bitmap.Load(path.c_str(), 0, 4, nullptr) == kImgSuccess;
            }
            ImgFileInfo facts{};
            {
                Timer t(info);
                bitmap.File().GetInfo(&facts, 1, nullptr);
            }
            {
                Timer t(comments);
                qx::rotate::CarryJpegComments(bitmap);
            }
            {
                Timer t(audio);
                ok &= !qx::CExif::AudioPresent(path);
            }
            {
                Timer t(turn);
                ok &= bitmap.Rotate(9000, 1, 0) == kImgSuccess;
            }
            {
                Timer t(save);
                ok &= bitmap.Save(path.c_str(), facts.formatCode, 0, 2, 0, 0) == kImgSuccess;
            }
            {
                Timer t(clear);
                qx::rotate::ClearRegisteredComments();
            }
        }
        cpu += CpuSeconds() - cpuStart;
        const std::vector<uint8_t> saved = ReadAll(path);
        {
            Timer t(write);
            ok &= qx::img::WriteFileSafely(rewritten.c_str(), saved) == qx::img::FileStatus::Ok;
        }
        if (!ok) {
            std::fprintf(stderr, "rotate_profile: round %d failed (an EXIF JPEG without audio?)\n",
                         round);
            return 1;
        }
    }

    std::printf("%-40s %27s %s\n", "", "wall time (ms)", "    CPU (ms)");
    std::printf("%-40s %9s %9s %9s %9s\n", "step", "first", "fastest", "median", "mean");
    for (const Step* step :
         {&moduleLoad, &load, &info, &comments, &audio, &turn, &save, &write, &clear, &total}) {
        if (step->ms.empty()) continue;
        const std::vector<double> warm(step->ms.begin() + 1, step->ms.end());
        double cpu = 0;
        for (size_t i = 1; i < step->cpu.size(); ++i) cpu += step->cpu[i];
        std::printf("%-40s %9.2f %9.2f %9.2f %9.2f\n", step->name, step->ms.front(),
                    *std::min_element(warm.begin(), warm.end()), Median(warm),
                    cpu / static_cast<double>(warm.size()));
    }
    std::printf("CPU time of the whole photo, mean over %d rounds: %.1f ms\n", rounds,
                cpu / rounds * 1e3);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
