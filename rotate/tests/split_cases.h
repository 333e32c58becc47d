// Paths and the pieces _splitpath gives for them: the portable split must
// give the same, natively and beside the C run time's own under Wine.
#pragma once

namespace qx::rotate::test {

struct SplitCase {
    const char* path;
    const char* drive;
    const char* directory;
    const char* baseName;
    const char* extension;
};

inline constexpr SplitCase kSplitCases[] = {
    {"C:\\Photos\\holiday.jpg", "C:", "\\Photos\\", "holiday", ".jpg"},
    {"holiday.jpg", "", "", "holiday", ".jpg"},
    {"C:holiday.jpg", "C:", "", "holiday", ".jpg"},
    {"D:\\My Photos 2024\\a.b.c.tif", "D:", "\\My Photos 2024\\", "a.b.c", ".tif"},
    {"C:\\album.v2\\noextension", "C:", "\\album.v2\\", "noextension", ""},
    {"C:/mixed\\slashes/photo.png", "C:", "/mixed\\slashes/", "photo", ".png"},
    {"\\\\server\\share\\photo.bmp", "", "\\\\server\\share\\", "photo", ".bmp"},
    {"C:\\Photos\\", "C:", "\\Photos\\", "", ""},
    {"C:\\Photos\\.hidden", "C:", "\\Photos\\", "", ".hidden"},
    {"C:\\Photos\\trailing.", "C:", "\\Photos\\", "trailing", "."},
    {"/home/user/photo.jpeg", "", "/home/user/", "photo", ".jpeg"},
    {"", "", "", "", ""},
};

}  // namespace qx::rotate::test
