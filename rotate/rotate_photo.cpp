#include "rotate_photo.h"

#include <exception>
#include <new>
#include <optional>

#include "comment_carry.h"
#include "exif.h"
#include "format_codes.h"
#include "imaging.h"
#include "path_pieces.h"
#include "save_table.h"
#include "untouched_copy.h"

namespace qx::rotate {

namespace {

constexpr int kClockwise = 9000;
constexpr int kBestQuality = 2;

// Asked of the bytes the load read, through the bitmap's own file object: the
// photo is not read from the disk a second time, and the code is that of the
// very bytes that are turned and saved.
int FormatCodeOf(ImgBitmap& loaded) {
    ImgFileInfo info{};
    // A failed query leaves format code 0, which no save path takes.
    loaded.File().GetInfo(&info, 1, nullptr);
    return info.formatCode;
}

// Message 12 is for a photo that could not be written. A save the toolkit
// refused because the turn could only be written with a loss (a CMYK photo
// whose edges are no whole blocks), because the format cannot hold the whole
// picture (an animation's frames), or because the photo is too large to hold
// in memory, leaves the photo as it was: one this process cannot turn,
// message 11.
Message SaveFailure(int result) {
    switch (result) {
        case kImgErrBadAngle:
        case kImgErrNoSaveFormat:
        case kImgErrNoMemory:
            return Message::UnsupportedFormat;
        default:
            return Message::CannotSave;
    }
}

// Removes a file when it goes out of scope.
class RemovedAtEnd {
  public:
    explicit RemovedAtEnd(std::string path) : path_(std::move(path)) {}
    ~RemovedAtEnd() { BinaryFile::Remove(path_.c_str()); }
    RemovedAtEnd(const RemovedAtEnd&) = delete;
    RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;

  private:
    std::string path_;
};

// The comments registered for one EXIF photo go with it: cleared when its
// save is done, however it ended.
class CommentsOfOnePhoto {
  public:
    explicit CommentsOfOnePhoto(ImgBitmap& loaded) { CarryJpegComments(loaded); }
    ~CommentsOfOnePhoto() { ClearRegisteredComments(); }
    CommentsOfOnePhoto(const CommentsOfOnePhoto&) = delete;
    CommentsOfOnePhoto& operator=(const CommentsOfOnePhoto&) = delete;
};

// Whether the photo now holds its annotation. A carry-over that found the
// annotation already kept by the save leaves the file alone and reports
// false; that photo has lost nothing.
bool CarryAudio(const std::string& path, const std::string& copy) {
    try {
        CExif exif(path);
        if (exif.AudioEmbedFromExif(copy, FolderOf(path))) return true;
        return CExif::AudioPresent(path);
    } catch (const std::exception&) {
        // A file error inside the reader counts as a failed carry-over.
        return false;
    }
}

void RotateExifWithAudio(Desktop& desktop, ImgBitmap& bitmap, const std::string& path,
                         int formatCode) {
    // Without an untouched copy the annotation could be lost: the photo
    // stays as it is.
    const std::optional<std::string> copy = MakeUntouchedCopy(path, desktop.TemporaryFolder());
    if (!copy) {
        desktop.Show(Message::CannotSave, path);
        return;
    }
    const RemovedAtEnd removeCopy(*copy);
    if (bitmap.Rotate(kClockwise, 1, 0) != kImgSuccess) {
        desktop.Show(Message::UnsupportedFormat, path);
        return;
    }
    if (const int saved = bitmap.Save(path.c_str(), formatCode, 0, kBestQuality, 0, 0);
        saved != kImgSuccess) {
        desktop.Show(SaveFailure(saved), path);
        return;
    }
    bitmap.Free();
    if (CarryAudio(path, *copy)) return;
    // The rotated photo without its annotation is not kept: the untouched
    // photo comes back whole, and the user is told it was not written.
    PutBack(*copy, path);
    desktop.Show(Message::CannotSave, path);
}

// The photo is loaded once: its comments are read through the bitmap that
// is then turned and saved.
void RotateExif(Desktop& desktop, ImgBitmap& bitmap, const std::string& path, int formatCode) {
    const CommentsOfOnePhoto comments(bitmap);

    bool audio = false;
    try {
        audio = CExif::AudioPresent(path);
    } catch (const std::exception&) {
        // Whether it holds an annotation cannot be told: it is not risked.
        desktop.Show(Message::CannotSave, path);
        return;
    }
    if (audio) {
        RotateExifWithAudio(desktop, bitmap, path, formatCode);
        return;
    }
    if (bitmap.Rotate(kClockwise, 1, 0) != kImgSuccess) {
        desktop.Show(Message::UnsupportedFormat, path);
    } else if (const int saved = bitmap.Save(path.c_str(), formatCode, 0, kBestQuality, 0, 0);
               saved != kImgSuccess) {
        desktop.Show(SaveFailure(saved), path);
    }
}

void RotateOne(Desktop& desktop, const std::string& path,
               const std::function<void(const ImgBitmap&)>& loaded) {
    if ((desktop.FileAttributes(path) & kReadOnlyAttribute) != 0) {
        desktop.Show(Message::CannotSave, path);
        return;
    }
    ImgBitmap bitmap;
    if (bitmap.Load(path.c_str(), 0, 4, nullptr) != kImgSuccess) {
        desktop.Show(Message::UnsupportedFormat, path);
        return;
    }
    const int formatCode = FormatCodeOf(bitmap);
    if (loaded) loaded(bitmap);
    if (img::IsExifJpegCode(formatCode)) {
        RotateExif(desktop, bitmap, path, formatCode);
    } else {
        RotateAndSavePlain(desktop, bitmap, path, formatCode);
    }
}

}  // namespace

void RotateAndSavePlain(Desktop& desktop, ImgBitmap& bitmap, const std::string& path,
                        int formatCode) {
    if (bitmap.Rotate(kClockwise, 1, 0) != kImgSuccess) {
        desktop.Show(Message::UnsupportedFormat, path);
        return;
    }
    const std::optional<PlainSave> save = PlainSaveFor(formatCode);
    if (!save) {
        desktop.Show(Message::UnsupportedFormat, path);
        return;
    }
    if (const int saved = bitmap.Save(path.c_str(), save->formatCode, 0, save->quality, 0, 0);
        saved != kImgSuccess) {
        desktop.Show(SaveFailure(saved), path);
    }
}

void RotatePhoto(Desktop& desktop, const std::string& path,
                 const std::function<void(const ImgBitmap&)>& loaded) {
    try {
        RotateOne(desktop, path, loaded);
    } catch (const std::bad_alloc&) {
        desktop.Show(Message::UnsupportedFormat, path);
    } catch (const std::exception&) {
        // Whatever went wrong, the photo is named and the next one is done.
        desktop.Show(Message::CannotSave, path);
    }
}

}  // namespace qx::rotate
