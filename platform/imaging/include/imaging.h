// The imaging toolkit as the plug-ins call it: libraries, file information,
// bitmaps (load, quarter turns, save, printer-ready export, monochrome),
// registered comments and memory-block buffers.
//
// Every operation that can fail returns kImgSuccess (1) or one of the
// negative ImgResult codes; nothing thrown ever leaves this interface.
// Paths are narrow (ANSI) strings, handed to the file object as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The toolkit's own picture type stays private (picture.h); tools and the
// toolkit's tests reach it through imaging_internal.h.
namespace qx::img {
struct Picture;
}  // namespace qx::img

// Results: 1 is success; each failure has a code of its own.
enum ImgResult : int {
    kImgSuccess = 1,
    kImgErrInvalidArgument = -1,  // a null pointer, a slot type outside 0..177, ...
    kImgErrFileOpen = -2,         // the file cannot be opened (missing, bad path, shared)
    kImgErrFileRead = -3,         // reading the file failed, or it is too large to read
    kImgErrUnknownFormat = -4,    // no codec recognises the file
    kImgErrCorrupt = -5,          // the codec cannot decode the file (damaged, hostile, too big)
    kImgErrNoMemory = -6,
    kImgErrNoImage = -7,       // the bitmap holds no picture
    kImgErrBadAngle = -8,      // an angle other than 0, 9000, 18000 or 27000; or a save of a
                               // CMYK JPEG turned where only a loss could write it
    kImgErrNoSaveFormat = -9,  // no codec writes the format code, or not the whole picture in it
    kImgErrBadDepth = -10,     // a save asked for a depth other than the picture's
    kImgErrEncode = -11,       // the codec could not encode the picture
    kImgErrFileWrite = -12,    // the new file could not be written beside the target
    kImgErrFileReplace = -13,  // the new file could not take the target's place
    kImgErrNoFileName = -14,   // the file object has no file name
    kImgErrInternal = -15,     // anything else that went wrong inside
};

class ImgBase {
  public:
    // Readies the codecs named by the mask's bits. The codecs are linked in,
    // so this always succeeds; calling it again is harmless.
    static int LoadLibraries(uint32_t mask);
    // Lets go of what loads and saves keep for the next one (the last load's
    // check, what it kept for its save, memory given back): a command calls it
    // when it ends, so that nothing of its photos stays in the host's process.
    static void ReleaseKeptMemory();
};

// Options of a load or information query; null means none.
struct ImgLoadOptions {
    uint32_t reserved = 0;
    // A load only: the whole factor (2, 4 or 8) the picture is made smaller
    // by as it loads, each side becoming side / factor rounded up; 0 or 1
    // loads it at its own size, any other factor is an invalid argument. A JPEG is decoded at that
    // scale (it never exists whole in memory), any other file is decoded and then reduced by
    // averaging. The reduced picture is 24-bit RGB (8-bit grey from a grey
    // JPEG), alpha laid over white, and is for showing or printing: a save
    // writes it as the new, smaller picture it is.
    uint32_t reduction = 0;
};

// The information record filled by ImgFile::GetInfo.
struct ImgFileInfo {
    int32_t formatCode;  // qx::img::FormatCode; 0 when the file is not recognised
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
};
static_assert(offsetof(ImgFileInfo, formatCode) == 0);
static_assert(offsetof(ImgFileInfo, width) == 4);
static_assert(offsetof(ImgFileInfo, height) == 8);
static_assert(offsetof(ImgFileInfo, bitsPerPixel) == 12);
static_assert(sizeof(ImgFileInfo) == 16);

// A caller's memory block that a comment read copies into. In the Windows
// lanes the handle is an HGLOBAL (locked with GlobalLock while in use); in the
// portable build it is the block's address itself. The buffer never frees
// the block: it belongs to the caller.
class ImgBuffer {
  public:
    using Handle = void*;

    ImgBuffer() = default;
    ~ImgBuffer();
    ImgBuffer(const ImgBuffer&) = delete;
    ImgBuffer& operator=(const ImgBuffer&) = delete;

    // Takes the block and its size in bytes (a block still locked is
    // unlocked first). A null handle with size 0 leaves the buffer empty.
    int SetHandle(Handle handle, uint32_t size);
    // The block's address, or null when there is no block or it cannot be
    // locked. Each Lock is matched by one Unlock.
    void* Lock();
    void Unlock();

    Handle GetHandle() const { return m_handle; }
    uint32_t GetSize() const { return m_size; }

  private:
    Handle m_handle = nullptr;
    uint32_t m_size = 0;
    int m_locks = 0;
};

// A file named by path, or the file a bitmap was loaded from.
class ImgFile {
  public:
    ImgFile();
    ~ImgFile();
    ImgFile(const ImgFile&) = delete;
    ImgFile& operator=(const ImgFile&) = delete;

    int SetFileName(const char* path);
    // Fills the record from the file's headers, without decoding pixels.
    // On failure the record is zeroed (format code 0) and the result negative.
    int GetInfo(ImgFileInfo* info, uint32_t flags, const ImgLoadOptions* options = nullptr);

    // The comment read. With a null buffer: the size in bytes of the file's
    // value for the slot type, 0 when the file does not hold it. With a
    // buffer: copies the value into the buffer's block, at most the block's
    // size, and returns the bytes delivered. Negative on failure (the file
    // cannot be read, a null block, a slot type outside 0..177).
    int ReadComment(int slotType, ImgBuffer* buffer);

    struct State;

  private:
    friend class ImgBitmapBase;
    std::unique_ptr<State> m_state;
};

// Registers comments for the next EXIF JPEG save (format code 98 or 101),
// process-wide. A null address with length 0 clears the slot.
class ImgFileSettings {
  public:
    static int SetComment(int slotType, const void* data, uint32_t length);
};

// A rectangle laid out as a Windows RECT: right and bottom are exclusive.
struct ImgRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
static_assert(sizeof(ImgRect) == 16);

class ImgBitmapBase {
  public:
    ImgBitmapBase();
    virtual ~ImgBitmapBase();
    ImgBitmapBase(const ImgBitmapBase&) = delete;
    ImgBitmapBase& operator=(const ImgBitmapBase&) = delete;

    // Loads the file. bitsPerPixel 0 keeps the file's depth (no other depth
    // is offered); the colour order is accepted and ignored: pixels are held
    // in the file's own layout. Options may ask for a reduced picture.
    int Load(const char* path, int bitsPerPixel = 0, int colourOrder = 4,
             const ImgLoadOptions* options = nullptr);
    // Turns the whole picture by 0, 9000, 18000 or 27000 hundredths of a
    // degree; 9000 is a clockwise quarter turn. Flags and fill are unused
    // (a quarter turn leaves nothing to fill). Any other angle fails.
    int Rotate(int angle, int flags = 1, uint32_t fillColour = 0);
    // Writes the picture to path in the format code, as a new file beside the
    // target swapped in at the end; on any failure an existing file keeps its
    // bytes. bitsPerPixel 0 keeps the depth. quality 2 asks for the highest
    // fidelity. The last two arguments are unused.
    int Save(const char* path, int formatCode, int bitsPerPixel = 0, int quality = 0,
             int reserved1 = 0, int reserved2 = 0);
    void Free();

    int GetWidth() const;
    int GetHeight() const;
    int GetBitsPerPixel() const;
    // The file object of the loaded file: its comment read reads the file as
    // it was loaded. With nothing loaded it holds no file.
    ImgFile& File();

    // The picture as a packed device-independent bitmap: a 40-byte header,
    // the colour table (depths of 8 bits or fewer) and bottom-up rows padded
    // to 4 bytes.
    int ExportDib(std::vector<uint8_t>& dib);
#ifdef _WIN32
    // The same bytes in a movable global memory block (an HGLOBAL), which
    // the caller frees with GlobalFree; null on failure.
    void* ExportDibGlobal();
#endif

    // Turns the picture into 1 bit per pixel (black and white) by error
    // diffusion on its luminance. Both arguments must be 0.
    int MakeMonochrome(int method = 0, int options = 0);

    // Replaces the picture with its part `part` (in its pixels) made width x
    // height by area averaging, for a picture shown or printed far smaller
    // than it is. Never larger than the part; 8-bit grey stays grey, any
    // other picture becomes 24-bit RGB with alpha laid over white.
    int ScaleDownPart(const ImgRect& part, int width, int height);

    // Paint rectangles: stored and handed back, nothing is painted with them.
    int SetPaintDestination(const ImgRect& rect);
    int SetPaintDestinationClip(const ImgRect& rect);
    int SetPaintSource(const ImgRect& rect);
    int SetPaintSourceClip(const ImgRect& rect);
    ImgRect GetPaintDestination() const;
    ImgRect GetPaintDestinationClip() const;
    ImgRect GetPaintSource() const;
    ImgRect GetPaintSourceClip() const;

    // A copy of the picture as it stands, pixels included (deferred pixels
    // are decoded and pending turns applied first). For tools and tests.
    int CopyPicture(qx::img::Picture& out);

    struct State;

  private:
    friend class ImgLoadAhead;

    // Load with a reduction of 2, 4 or 8 (img_reduced_load.cpp).
    int LoadReduced(const char* path, int bitsPerPixel, uint32_t factor);

    std::unique_ptr<State> m_state;
};

class ImgBitmap : public ImgBitmapBase {
  public:
    ImgBitmap() = default;
};

// A JPEG photo's load made ahead of its turn, on a second thread, while the
// caller's own thread turns and saves the photo before it. It checks the file
// as ImgBitmapBase::Load does and keeps the result for the load of the same
// bytes that follows (and what that photo's save will want), beside what the
// photo being saved still needs. A file changed in between is checked anew by
// that load. Nothing is loaded (kImgErrNoMemory) where this photo and the one
// being saved might together hold more than one load's budget; nor anything
// but a JPEG file (kImgErrUnknownFormat). Shows nothing.
class ImgLoadAhead {
  public:
    // besideBytes: what the photo being saved may hold (BytesHeldBy).
    static int Load(const char* path, uint64_t besideBytes);
    // The most a loaded photo may hold while it is turned and saved.
    static uint64_t BytesHeldBy(const ImgBitmapBase& loaded);
};
