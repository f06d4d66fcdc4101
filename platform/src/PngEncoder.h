// Internal: our PNG writer. Included only by platform sources.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace ka::internal {

using TByteWriter = std::function<void(const uint8_t* AData, size_t ASize)>;

// Writes AImage (ARGB32, not premultiplied) as a PNG, piece by piece to AWrite: RGB when every
// pixel is opaque, else RGBA, 8 bits a channel, each row with the filter that suits it best,
// deflated in strips side by side. What AWrite raises leaves here after the workers stopped.
// False when the image is null or memory runs out.
// A fast level: a photo's file is within a few percent of the slowest level's.
inline constexpr int kPngLevel = 3;
bool WritePng(const QImage& AImage, const TByteWriter& AWrite, int ALevel = kPngLevel);

}  // namespace ka::internal
