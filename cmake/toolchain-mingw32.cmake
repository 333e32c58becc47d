# The win32 lane, the product: 32-bit mingw-w64.
set(QX_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QX_CACHE_LANE win32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
# Doubles are computed as doubles: with x87 arithmetic an intermediate keeps
# 64 bits of mantissa, so the page layout's trunc(3000 x 0.6666666666666666)
# came out 1999 instead of 2000. SSE2 rounds every step to double precision,
# as it is on x86_64; every processor 32-bit Windows still runs on has it.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
