// What the public objects of imaging.h hold, shared by their source files.
#pragma once

#include <array>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "codec.h"
#include "imaging.h"
#include "whole_file.h"

struct ImgFile::State {
    std::string path;
    // The bytes of the file as a bitmap loaded them; null for a file object
    // named by path, which reads the file at each query.
    std::shared_ptr<const std::vector<uint8_t>> loaded;
};

struct ImgBitmapBase::State {
    bool hasPicture = false;
    qx::img::Picture picture;
    // Pixels that the codec left for later: the picture then has its size
    // (already turned) but no pixels, and pendingTurns still to apply.
    bool pixelsDeferred = false;
    int pendingTurns = 0;
    const qx::img::Codec* codec = nullptr;  // the codec that decoded the file
    qx::img::SourceFile source;
    int turnsSinceLoad = 0;
    bool pixelsEdited = false;
    ImgFile file;
    std::array<ImgRect, 4> paintRects{};
};

namespace qx::img {

// The result code of a failed read.
inline int ResultOf(FileStatus status) {
    switch (status) {
        case FileStatus::Ok:
            return kImgSuccess;
        case FileStatus::OpenFailed:
            return kImgErrFileOpen;
        case FileStatus::ReadFailed:
        case FileStatus::TooLarge:
            return kImgErrFileRead;
        case FileStatus::WriteFailed:
            return kImgErrFileWrite;
        case FileStatus::ReplaceFailed:
            return kImgErrFileReplace;
    }
    return kImgErrInternal;
}

// The bitmap's steps, on its state, so that they can be tried with any codec.
// Decodes pixels that the codec left for later and applies the pending turns.
int MaterialisePixels(ImgBitmapBase::State& state);
// Clockwise quarter turns: on the pixels, or pending while they are deferred.
int TurnBitmap(ImgBitmapBase::State& state, int quarterTurns);
// Encodes with the codec (pixels decoded first unless it is the codec that
// read the file) and writes the file beside path, then in its place.
int SaveBitmapWith(ImgBitmapBase::State& state, const Codec& codec, const char* path,
                   int formatCode, int quality);

// The comment read's last step: the value's size without a buffer, or the
// bytes copied into the buffer's block (at most its size).
int DeliverComment(const CommentValue& value, ImgBuffer* buffer);

// Runs body and turns anything it throws into a result code: nothing thrown
// leaves the toolkit's interface.
template <typename Body>
int Guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return kImgErrNoMemory;
    } catch (...) {
        return kImgErrInternal;
    }
}

}  // namespace qx::img
