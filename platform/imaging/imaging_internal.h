// The toolkit's interface together with its picture type, for the toolkit's
// own tests, tools and benchmarks: what ImgBitmapBase::CopyPicture fills.
// Nothing outside them includes this.
#pragma once

#include "imaging.h"
#include "picture.h"
