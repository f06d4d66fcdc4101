// Internal: the GIF reader behind picture loading, on bytes alone. Included only by platform
// sources.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/src/BmpCodec.h"

namespace ka::internal {

enum class TGifRead {
  Decoded,   // the sink's buffer holds the picture
  NotGif,    // no GIF signature; the sink was not called
  Fallback,  // a GIF this reader leaves to the toolkit's; whatever the sink gave holds nothing
};

// Reads the first frame of the GIF at AData into the buffer ASink gives: the logical screen,
// each pixel a little-endian 0xAARRGGBB word, as the toolkit's GIF reader gives it. Only files
// whose first frame lies within the screen and whose data is complete and well formed are read;
// everything else (frames reaching past the screen, truncated or damaged data, colour indexes
// past the table, a smaller frame with a local table) gives Fallback, so that the toolkit's reader decides. The sink is called once,
// after the headers and every code were found readable and the size within the shared picture
// limit; null from it gives Fallback.
TGifRead DecodeGif(const uint8_t* AData, size_t ASize, const TPixelSink& ASink);

}  // namespace ka::internal
