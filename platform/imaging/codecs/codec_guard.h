// How every codec front turns what its reader or writer throws into a result.
// Running out of memory is not a property of the file: it goes on to the
// interface, which reports kImgErrNoMemory. Anything else (a library's error
// unwound as an exception, a check that gave up) means the file or picture
// could not be handled, and the front answers `failed`.
#pragma once

#include <new>

namespace qx::img {

template <typename Body, typename Result>
Result CodecGuarded(Body&& body, Result failed) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return failed;
    }
}

}  // namespace qx::img
