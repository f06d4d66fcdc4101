// Internal: the decode behind GdipCreateBitmapFromStream, with the choice the test driver
// compares. Included only by platform sources and the test driver.
#pragma once

#include "platform/GdiPlus.h"

namespace ka::internal {

// AFastReaders false leaves JPEG and PNG content to the toolkit's reader alone, as it was read
// before libjpeg-turbo and libspng took it: the two must give the same pixels. ATakenFast, when
// given, tells whether one of those two read the picture.
TStatus DecodeBitmap(TStreamAdapter* AStream, GpBitmap** ABitmap, TBmpReading* ABmpReading, bool AFastReaders,
                     bool* ATakenFast = nullptr);

}  // namespace ka::internal
