// PNG chunks that claim more data than the file holds (found by fuzzing the load path: a text
// chunk of a few bytes claiming 1.5 GB cost that much memory before the decode failed). Such a
// file costs no more memory than its few bytes, whichever decoder reads it, and decodes as it
// did; a file cut short only inside its last CRC still decodes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/memory.h"
#include "tests/support/pictures.h"
#include "platform/GdiPlus.h"

namespace ka {
namespace {

using Bytes = support::TBytes;
using support::Decode;

// A chunk header that claims 0x5F000019 bytes, followed by a few.
Bytes LyingText(const std::string& AType) {
  const std::string s = std::string("\x5F\x00\x00\x19", 4) + AType + std::string("Title\0\0\0", 8);
  return Bytes(s.begin(), s.end());
}

TEST(PngChunks, ClaimsBeyondTheEndOfTheFile) {
  support::TPicture p(4, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) p.At(x, y) = 0xFF000000u | uint32_t(x * 60) << 16 | uint32_t(y * 90);
  const Bytes png = support::MakePng(p);
  const size_t headerEnd = 8 + 25, iendStart = png.size() - 12;

  auto insertAt = [&](size_t AAt, const Bytes& AChunk, bool AKeepRest) {
    Bytes b(png.begin(), png.begin() + long(AAt));
    b.insert(b.end(), AChunk.begin(), AChunk.end());
    if (AKeepRest) b.insert(b.end(), png.begin() + long(AAt), png.end());
    return b;
  };
  struct TCase {
    const char* Name;
    Bytes Data;
    int W, H;
  };
  const TCase cases[] = {
      {"well-formed", png, 4, 3},
      {"cut inside the last CRC", Bytes(png.begin(), png.end() - 1), 4, 3},
      {"text chunk before the image data", insertAt(headerEnd, LyingText("iTXt"), true), 0, 0},
      {"compressed text chunk before the image data", insertAt(headerEnd, LyingText("zTXt"), true), 0, 0},
      {"text chunk after the image data, at the end", insertAt(iendStart, LyingText("tEXt"), false), 0, 0},
      {"unknown chunk before the image data", insertAt(headerEnd, LyingText("abCd"), true), 0, 0},
  };
  // Far below the claim, far above what a decode of 4 x 3 pixels and the toolkit's first use take.
  constexpr int64_t kBound = int64_t(64) << 20;
  Decode(png);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const support::TPeakMemory peak;
    ASSERT_TRUE(peak.Started()) << "the kernel does not reset the peak resident size";
    auto b = Decode(c.Data);
    EXPECT_LT(peak.Rise(), kBound);
    EXPECT_EQ(int(b->GetWidth()), c.W);
    EXPECT_EQ(int(b->GetHeight()), c.H);
  }
}

}  // namespace
}  // namespace ka
