#include "rotate_photos.h"

#include <algorithm>
#include <cctype>
#include <thread>

#include "imaging.h"
#include "path_pieces.h"
#include "rotate_photo.h"

namespace qx::rotate {

namespace {

// The one load made ahead at a time, on a thread of its own.
class LoadAhead {
  public:
    LoadAhead() = default;
    ~LoadAhead() { Wait(); }
    LoadAhead(const LoadAhead&) = delete;
    LoadAhead& operator=(const LoadAhead&) = delete;

    // False when no second thread could be had: the photo is loaded in its turn.
    bool Start(const std::string& path, uint64_t besideBytes) noexcept {
        Wait();
        try {
            thread_ = std::thread([this, path, besideBytes] { result_ = Load(path, besideBytes); });
            return true;
        } catch (...) {
            return false;
        }
    }

    // The result of the load running or last run, once it has ended.
    int Wait() noexcept {
        if (thread_.joinable()) thread_.join();
        return result_;
    }

  private:
    static int Load(const std::string& path, uint64_t besideBytes) noexcept {
        try {
            return ImgLoadAhead::Load(path.c_str(), besideBytes);
        } catch (...) {
            return kImgErrInternal;  // nothing crosses the thread
        }
    }

    std::thread thread_;
    int result_ = kImgErrInternal;
};

bool SameName(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// A file the command reads ahead stays open for a moment: the photo being
// saved must not be it, or its replace could find it in use.
bool MayLoadAhead(const std::string& current, const std::string& next) {
    return !SameName(FileNameOf(current), FileNameOf(next));
}

}  // namespace

PhotoList PhotoList::Of(const std::vector<std::string>& paths) {
    return {[&paths] { return paths.size(); }, [&paths](size_t i) { return paths[i]; }};
}

void RotatePhotos(Desktop& desktop, const PhotoList& photos, const RunObserver& observer) {
    LoadAhead ahead;
    for (size_t i = 0; i < photos.count(); ++i) {
        bool started = false;
        try {
            const std::string path = photos.path(i);
            RotatePhoto(desktop, path, [&](const ImgBitmap& loaded) {
                try {
                    if (i + 1 >= photos.count()) return;  // the last photo
                    const std::string next = photos.path(i + 1);
                    if (!MayLoadAhead(path, next)) return;
                    started = ahead.Start(next, ImgLoadAhead::BytesHeldBy(loaded));
                } catch (...) {
                    // no load ahead: the next photo is loaded in its turn
                }
            });
        } catch (...) {
            // One photo's failure, even an unexpected one, never stops the next.
        }
        if (started) {
            const int result = ahead.Wait();
            if (observer.loadedAhead) observer.loadedAhead(i + 1, result);
        }
        if (observer.photoDone) observer.photoDone(i);
    }
}

}  // namespace qx::rotate
