// Imaging services: decoding by content and its size limits, bitmap creation, pixel locks,
// scaled, mirrored and clipped drawing, encoders and BMP saving.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/GdiPlus.h"
#include "platform/testing/TestDriver.h"
#include "tests/support/pictures.h"

namespace ka {
namespace {

using Bytes = support::TBytes;
using support::BmpHeaderOnly;
using support::Decode;
using support::Pixels;
using support::PngHeaderOnly;
using TPixelFn = std::function<ARGB(int X, int Y)>;

// Fills the new bitmap through one read-write lock, calling AColor once for each pixel, row by row
// from the top and left to right. PngWriterKeepsEveryPixel passes a function that advances a
// random seed on each call, so this order is part of what callers rely on.
std::unique_ptr<TGPBitmap> MakeBitmap(int W, int H, const TPixelFn& AColor) {
  auto b = std::make_unique<TGPBitmap>(W, H);
  TBitmapData d;
  EXPECT_EQ(b->LockBits(TGPRect(0, 0, W, H), ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB, d), Ok);
  for (int y = 0; y < H; ++y) {
    // Rows are found through Stride and not through 4 * W, because a row may be longer than its
    // pixels.
    auto* row = static_cast<uint8_t*>(d.Scan0) + y * d.Stride;
    for (int x = 0; x < W; ++x) {
      ARGB c = AColor(x, y);
      // Bytes go in as blue, green, red, alpha: the colour 0x80336699 is stored as 99 66 33 80.
      row[4 * x] = uint8_t(c);
      row[4 * x + 1] = uint8_t(c >> 8);
      row[4 * x + 2] = uint8_t(c >> 16);
      row[4 * x + 3] = uint8_t(c >> 24);
    }
  }
  EXPECT_EQ(b->UnlockBits(d), Ok);
  return b;
}

// Reads one pixel and records a failure if the read is refused, in which case the value read as 0
// may hide a second mismatch. GetPixel gives WrongState during a lock, so the bitmap must be
// unlocked before this is called.
ARGB Px(TGPBitmap& B, int X, int Y) {
  ARGB c = 0;
  EXPECT_EQ(B.GetPixel(X, Y, c), Ok) << X << "," << Y;
  return c;
}

// Looks the encoder up in two calls: the first gives the count and the byte size, the second fills
// a buffer of that size. MimeType points into that buffer, which dies on return, so only the CLSID
// is handed out, by value. An unknown type records a failure and gives an empty CLSID.
CLSID EncoderFor(const std::u16string& AMime) {
  uint32_t n = 0, size = 0;
  GdipGetImageEncodersSize(&n, &size);
  // The size is rounded up to whole 64-bit words, so 13 bytes would take two. Using words and not
  // bytes gives the records a suitably aligned start.
  std::vector<uint64_t> buf((size + 7) / 8);
  auto* codecs = reinterpret_cast<ImageCodecInfo*>(buf.data());
  GdipGetImageEncoders(n, size, codecs);
  for (uint32_t i = 0; i < n; ++i)
    if (codecs[i].MimeType == AMime) return codecs[i].Clsid;
  ADD_FAILURE() << "no encoder";
  return CLSID();
}

Bytes Encode(TGPBitmap& B, const std::u16string& AMime) {
  TBytesStream s;
  EXPECT_EQ(B.Save(s, EncoderFor(AMime)), Ok);
  return s.Bytes();
}

// W and H may be negative. X and Y then name the right or bottom edge of the covered area, and the
// picture is mirrored along that axis.
void Draw(TGPBitmap& ATarget, TGPBitmap& ASource, int X, int Y, int W, int H, bool ASmooth) {
  EXPECT_EQ(support::DrawAsElement(ATarget, ASource, TGPRect(X, Y, W, H), ASmooth), Ok);
}

// Two frames of 1 x 1: index 0 (red), then index 1 (black).
const Bytes kTwoFrameGif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,  // screen, 2-colour table
                            0xFF, 0, 0, 0, 0, 0,                                   // red, black
                            0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0,  // frame 1: index 0
                            0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0,  // frame 2: index 1
                            0x3B};

// The terminating zero is left out, so the decoder sees the characters alone.
Bytes Text(const char* S) { return Bytes(S, S + std::strlen(S)); }

// Compares the count of live imaging objects before and after each test. The test body's locals
// are gone by the time TearDown runs, so bitmaps held in unique_ptr are already released. A handle
// that a test forgets to dispose of makes that test fail.
class GdiPlus : public testing::Test {
 protected:
  void SetUp() override { Live = test::LiveImagingObjects(); }
  void TearDown() override { EXPECT_EQ(test::LiveImagingObjects(), Live) << "imaging objects leaked"; }
  int Live = 0;
};

// ---- decoding ----

TEST_F(GdiPlus, DecodesByContent) {
  // Gives each of the twelve pixels its own colour, with a different rule per channel, so swapped
  // channels, rows or columns show up. Pixel (2, 1) is 0xFF805021.
  const TPixelFn colours = [](int x, int y) { return ARGB(0xFF000000u | (x * 0x40) << 16 | (y * 0x50) << 8 | 0x21); };
  // One pixel is half transparent, so the formats that keep alpha have to prove it.
  auto src = MakeBitmap(4, 3, [&](int x, int y) { return x == 3 && y == 2 ? 0x80336699u : colours(x, y); });
  struct TCase {
    const char* Name;
    Bytes Data;
    int W, H;
    int Tolerance;  // per channel, for lossy formats
    bool CheckAlpha;
  };
  // The lossy format gets a flat 8 x 8 picture, which leaves no edges to smear, and a tolerance of
  // 6. The others carry the 4 x 3 picture.
  const TCase cases[] = {
      {"png", Encode(*src, u"image/png"), 4, 3, 0, true},
      {"bmp", Encode(*src, u"image/bmp"), 4, 3, 0, false},  // a 32-bit BMP's alpha is not relied on
      {"jpeg", Encode(*MakeBitmap(8, 8, [](int, int) { return 0xFF3366CCu; }), u"image/jpeg"), 8, 8, 6, true},
      {"tiff", Encode(*src, u"image/tiff"), 4, 3, 1, true},  // the toolkit's writer premultiplies
      {"webp, lossless", Encode(*src, u"image/webp"), 4, 3, 0, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto b = Decode(c.Data);
    ASSERT_EQ(b->GetWidth(), uint32_t(c.W));
    ASSERT_EQ(b->GetHeight(), uint32_t(c.H));
    for (int y = 0; y < c.H; ++y)
      for (int x = 0; x < c.W; ++x) {
        // Width tells the two sources apart: the 4-wide cases compare with src, the 8-wide one
        // with its flat colour.
        ARGB want = c.W == 4 ? Px(*src, x, y) : 0xFF3366CCu, got = Px(*b, x, y);
        // Stopping at 24 leaves out the alpha byte, which sits in bits 24 to 31.
        for (int shift = 0; shift < (c.CheckAlpha ? 32 : 24); shift += 8)
          EXPECT_NEAR(int((got >> shift) & 0xFF), int((want >> shift) & 0xFF), c.Tolerance)
              << x << "," << y << " channel " << shift / 8;
      }
  }
}

// Inserts a chunk into a PNG after its header chunk.
Bytes WithPngChunk(const Bytes& APng, const char* AType, const Bytes& AData) {
  // The cut is at byte 33: 8 for the signature, then 25 for the header chunk, made up of length 4,
  // type 4, data 13 and checksum 4.
  Bytes out(APng.begin(), APng.begin() + 33);  // signature and IHDR
  support::PngChunk(out, AType, AData);
  out.insert(out.end(), APng.begin() + 33, APng.end());
  return out;
}

// Inserts an EXIF segment with the orientation tag (1 to 8) after a JPEG's start marker.
Bytes WithExifOrientation(const Bytes& AJpeg, uint8_t AOrientation) {
  // The length field, 34, counts itself and all that follows it: 2 + 6 for the Exif mark + 8 for
  // the TIFF header + 2 for the entry count + 12 for the single entry + 4 for the closing offset.
  // Adding bytes here means changing it. The values after 'I', 'I' are little-endian, while the
  // length itself is big-endian.
  const Bytes app1 = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0,  //
                      1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, AOrientation, 0, 0, 0, 0, 0, 0, 0};
  Bytes out = AJpeg;
  // Offset 2 is just behind the start marker, which takes two bytes.
  out.insert(out.begin() + 2, app1.begin(), app1.end());
  return out;
}

// The EXIF orientation turns the picture upright; each of the eight values on a picture of six
// 8 x 8 blocks (three across, two down), all different, so that every layout tells itself apart.
TEST_F(GdiPlus, ExifOrientationTurnsThePictureUpright) {
  // Every channel is either 0x10 or 0xE0, 208 apart, so the tolerance of 24 used below absorbs
  // JPEG loss without taking one block for another.
  const ARGB kBlocks[2][3] = {{0xFFE01010u, 0xFF10E010u, 0xFF1010E0u}, {0xFFE0E010u, 0xFF10E0E0u, 0xFFE010E0u}};
  auto stored = MakeBitmap(24, 16, [&](int x, int y) { return kBlocks[y / 8][x / 8]; });
  // The stored block each shown block comes from, in EXIF's terms: where the stored picture's
  // first row and first column are to be shown.
  struct TCase {
    uint8_t Orientation;
    int W, H;  // in blocks, as shown
    // Maps backwards, from the shown block to the stored one, so the check can walk the result and
    // look up what belongs there.
    std::function<std::pair<int, int>(int, int)> From;  // shown block (x, y) -> stored block
  };
  // Orientations 5 to 8 swap the sides, hence 2 x 3 blocks. For 6, the shown block (0, 0) comes
  // from stored block (0, 1): the stored lower left corner ends up at the upper left, as a
  // clockwise quarter turn requires.
  const TCase cases[] = {
      {1, 3, 2, [](int x, int y) { return std::pair(x, y); }},
      {2, 3, 2, [](int x, int y) { return std::pair(2 - x, y); }},          // mirrored left to right
      {3, 3, 2, [](int x, int y) { return std::pair(2 - x, 1 - y); }},      // half a turn
      {4, 3, 2, [](int x, int y) { return std::pair(x, 1 - y); }},          // mirrored top to bottom
      {5, 2, 3, [](int x, int y) { return std::pair(y, x); }},              // transposed
      {6, 2, 3, [](int x, int y) { return std::pair(y, 1 - x); }},          // a quarter clockwise
      {7, 2, 3, [](int x, int y) { return std::pair(2 - y, 1 - x); }},      // transversed
      {8, 2, 3, [](int x, int y) { return std::pair(2 - y, x); }},          // a quarter anticlockwise
  };
  const Bytes jpeg = Encode(*stored, u"image/jpeg");
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.Orientation));
    auto b = Decode(WithExifOrientation(jpeg, c.Orientation));
    ASSERT_EQ(b->GetWidth(), uint32_t(8 * c.W));
    ASSERT_EQ(b->GetHeight(), uint32_t(8 * c.H));
    for (int by = 0; by < c.H; ++by)
      for (int bx = 0; bx < c.W; ++bx) {
        const auto [sx, sy] = c.From(bx, by);
        // Samples the middle of each block, away from the edges where JPEG mixes neighbouring
        // colours.
        const ARGB want = kBlocks[sy][sx], got = Px(*b, 8 * bx + 4, 8 * by + 4);
        for (int shift = 0; shift < 32; shift += 8)
          EXPECT_NEAR(int((got >> shift) & 0xFF), int((want >> shift) & 0xFF), 24) << bx << "," << by;
      }
  }
}

// Pixels come out as stored: no gamma or profile conversion.
TEST_F(GdiPlus, StoredPixelsAreNotTransformed) {
  // The channels are 0x10 and 0xE0 and not 0 and 0xFF, because a gamma curve leaves the two
  // extremes where they are and would go unnoticed.
  auto wide = MakeBitmap(16, 8, [](int x, int) { return x < 8 ? 0xFFE01010u : 0xFF1010E0u; });
  struct TCase {
    const char* Name;
    Bytes Data;
    int Tolerance;
  };
  // The chunk's four bytes are the big-endian number 0x000186A0, or 100000, which PNG reads as a
  // gamma of 1.0. A reader that applied it would shift the middle values, so the tolerance is 0.
  const TCase cases[] = {
      {"png with gamma 1.0", WithPngChunk(Encode(*wide, u"image/png"), "gAMA", {0, 0x01, 0x86, 0xA0}), 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto b = Decode(c.Data);
    ASSERT_EQ(b->GetWidth(), 16u);
    ASSERT_EQ(b->GetHeight(), 8u);
    // One column from each half of the picture.
    for (int x : {0, 15}) {
      ARGB want = Px(*wide, x, 4), got = Px(*b, x, 4);
      for (int shift = 0; shift < 32; shift += 8)
        EXPECT_NEAR(int((got >> shift) & 0xFF), int((want >> shift) & 0xFF), c.Tolerance) << x;
    }
  }
}

TEST_F(GdiPlus, GifGivesItsFirstFrame) {
  auto b = Decode(kTwoFrameGif);
  ASSERT_EQ(b->GetWidth(), 1u);
  // Red can only come from the first frame, as the second one is black.
  EXPECT_EQ(Px(*b, 0, 0), 0xFFFF0000u);
}

// Input that is refused still gives a bitmap object with a native handle. It measures 0 x 0 and
// rejects locks, so callers have to look at the size and not for a null pointer.
TEST_F(GdiPlus, AnythingElseGivesAnEmptyBitmap) {
  struct TCase {
    const char* Name;
    Bytes Data;
  };
  // XPM, PPM and SVG are real picture formats and must be refused all the same. The header-only
  // cases claim sizes far beyond their data: 30000 x 30000 is 900 million bytes at one byte a
  // pixel, but 3.6 billion at four.
  const TCase cases[] = {
      {"nothing", {}},
      {"text", Text("hello, this is no picture")},
      {"xpm", Text("/* XPM */\nstatic char *x[] = {\"1 1 1 1\", \"a c #ff0000\", \"a\"};\n")},
      {"ppm", Text("P3\n1 1\n255\n255 0 0\n")},
      {"svg", Text("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"><rect width=\"4\" "
                   "height=\"4\" fill=\"red\"/></svg>")},
      {"png signature only", Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}},
      {"bomb png 100000 x 100000", PngHeaderOnly(100000, 100000)},
      {"bomb bmp 100000 x 100000", BmpHeaderOnly(100000, 100000, 24)},
      {"bomb bmp top-down", BmpHeaderOnly(100000, -100000, 24)},
      // Within the decoder's own limit at one byte a pixel, beyond ours at four.
      {"bmp 8-bit 30000 x 30000", BmpHeaderOnly(30000, 30000, 8)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto b = Decode(c.Data);
    ASSERT_NE(b->Native(), nullptr);
    EXPECT_EQ(b->GetWidth(), 0u);
    EXPECT_EQ(b->GetHeight(), 0u);
    TBitmapData d;
    EXPECT_EQ(b->LockBits(TGPRect(0, 0, 1, 1), ImageLockModeRead, PixelFormat32bppARGB, d), InvalidParameter);
  }
}

// 16000 x 12000 decodes to 768 MB: above the decoder's own default limit, within ours.
TEST_F(GdiPlus, LargeLegitimatePictureLoads) {
  const int w = 16000, h = 12000;
  Bytes bmp = BmpHeaderOnly(w, h, 24);
  // Fixes the header at 54 bytes, 14 for the file header and 40 for the info header, whatever
  // length the helper returned. The pixel data then begins exactly there.
  bmp.resize(54);
  // Adds 576 million bytes of pixels. With every byte the same, neither channel order nor row
  // order matters to the two corner checks below.
  bmp.resize(54 + size_t(w) * 3 * h, 0x66);  // rows of 48000 bytes need no padding
  auto b = Decode(bmp);
  ASSERT_EQ(b->GetWidth(), uint32_t(w));
  ASSERT_EQ(b->GetHeight(), uint32_t(h));
  EXPECT_EQ(Px(*b, 0, 0), 0xFF666666u);
  EXPECT_EQ(Px(*b, w - 1, h - 1), 0xFF666666u);
}

// ---- bitmaps and locks ----

TEST_F(GdiPlus, CreateFromSize) {
  struct TCase {
    int W, H;
    TStatus Status;
  };
  // 16384 x 16385 at four bytes a pixel is 1073807360 bytes, one row of 65536 over 2^30. INT_MAX
  // squared times four comes close to 2^64 and no longer fits a signed 64-bit number, so the size
  // check has to survive that product too. Zero and negative sides count as bad arguments, not as
  // lack of memory.
  const TCase cases[] = {
      {3, 2, Ok},
      {0, 5, InvalidParameter},
      {5, -1, InvalidParameter},
      {16384, 16385, OutOfMemory},
      {100000, 100000, OutOfMemory},
      {INT_MAX, INT_MAX, OutOfMemory},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + " x " + std::to_string(c.H));
    GpBitmap* b = nullptr;
    EXPECT_EQ(GdipCreateBitmapFromScan0(c.W, c.H, 0, PixelFormat32bppARGB, nullptr, &b), c.Status);
    // A handle comes back exactly when the status is Ok.
    EXPECT_EQ(b != nullptr, c.Status == Ok);
    if (!b) continue;
    // Nothing else in this test disposes of the handle, so the wrapper has to, or the fixture's
    // leak check fails.
    TGPBitmap bmp(b);
    EXPECT_EQ(bmp.GetWidth(), uint32_t(c.W));
    EXPECT_EQ(bmp.GetHeight(), uint32_t(c.H));
    // A new bitmap starts out fully transparent, with its colour bytes zero as well.
    for (ARGB p : Pixels(bmp).Px) EXPECT_EQ(p, 0u);
  }
}

TEST_F(GdiPlus, LockGivesRowsInPlaceAndChangesLandOnUnlock) {
  auto b = std::make_unique<TGPBitmap>(3, 2);
  TBitmapData d;
  ASSERT_EQ(b->LockBits(TGPRect(0, 0, 3, 2), ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB, d), Ok);
  EXPECT_EQ(d.Width, 3u);
  EXPECT_EQ(d.Height, 2u);
  EXPECT_EQ(d.Format, PixelFormat32bppARGB);
  // Three pixels of four bytes are the least a row can take; padding is allowed.
  EXPECT_GE(d.Stride, 12);
  uint8_t* px = static_cast<uint8_t*>(d.Scan0) + 1 * d.Stride + 4 * 2;  // (2, 1)
  const uint8_t bgra[4] = {0x10, 0x20, 0x30, 0x40};
  std::memcpy(px, bgra, 4);
  ASSERT_EQ(b->UnlockBits(d), Ok);
  // The bytes 10 20 30 40 read back as 0x40302010, alpha being the last byte in memory and the top
  // one in the number.
  EXPECT_EQ(Px(*b, 2, 1), 0x40302010u);
  EXPECT_EQ(Px(*b, 1, 1), 0u);

  // A lock of a part starts at that part's first pixel.
  ASSERT_EQ(b->LockBits(TGPRect(2, 1, 1, 1), ImageLockModeRead, PixelFormat32bppARGB, d), Ok);
  // Scan0 stands for (2, 1) here, the pixel written above, and not for the bitmap's origin.
  EXPECT_EQ(std::memcmp(d.Scan0, bgra, 4), 0);
  b->UnlockBits(d);
}

TEST_F(GdiPlus, LockErrors) {
  auto b = std::make_unique<TGPBitmap>(4, 4);
  auto empty = Decode(Text("no picture"));
  const uint32_t rw = ImageLockModeRead | ImageLockModeWrite;
  struct TCase {
    const char* Name;
    TGPBitmap* Bitmap;
    TGPRect Rect;
    uint32_t Flags;
    PixelFormat Format;
    TStatus Status;
  };
  // Each rectangle, mode or format breaks one rule. "Past the right edge" starts at 1 and is 4
  // wide, so it ends at 5 in a bitmap of 4. Rectangles are refused whole and not cut down to the
  // part that fits.
  const TCase cases[] = {
      {"left of the image", b.get(), TGPRect(-1, 0, 2, 2), rw, PixelFormat32bppARGB, InvalidParameter},
      {"past the right edge", b.get(), TGPRect(1, 0, 4, 4), rw, PixelFormat32bppARGB, InvalidParameter},
      {"past the bottom", b.get(), TGPRect(0, 0, 4, 5), rw, PixelFormat32bppARGB, InvalidParameter},
      {"no width", b.get(), TGPRect(0, 0, 0, 4), rw, PixelFormat32bppARGB, InvalidParameter},
      {"other pixel format", b.get(), TGPRect(0, 0, 4, 4), rw, 0x21808, InvalidParameter},
      {"no mode", b.get(), TGPRect(0, 0, 4, 4), 0, PixelFormat32bppARGB, InvalidParameter},
      {"empty image", empty.get(), TGPRect(0, 0, 1, 1), rw, PixelFormat32bppARGB, InvalidParameter},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmapData d;
    EXPECT_EQ(c.Bitmap->LockBits(c.Rect, c.Flags, c.Format, d), c.Status);
  }

  // From here on the order of calls matters: a bitmap takes one lock at a time, and unlocking
  // needs a lock to end.
  TBitmapData d, d2;
  EXPECT_EQ(b->UnlockBits(d), WrongState);  // not locked
  ASSERT_EQ(b->LockBits(TGPRect(0, 0, 4, 4), rw, PixelFormat32bppARGB, d), Ok);
  EXPECT_EQ(b->LockBits(TGPRect(0, 0, 4, 4), rw, PixelFormat32bppARGB, d2), WrongState);
  ARGB c;
  // Reading a pixel is refused even though the rectangle is valid, because the bitmap is still
  // locked.
  EXPECT_EQ(b->GetPixel(0, 0, c), WrongState);
  // The refused second lock has not disturbed the first, which still ends normally.
  EXPECT_EQ(b->UnlockBits(d), Ok);
  EXPECT_EQ(b->UnlockBits(d), WrongState);
  // The first coordinate outside the bitmap on either side: 4 is one past the last column.
  EXPECT_EQ(b->GetPixel(4, 0, c), InvalidParameter);
  EXPECT_EQ(b->GetPixel(0, -1, c), InvalidParameter);
}

TEST_F(GdiPlus, CloneIsIndependent) {
  auto a = MakeBitmap(2, 2, [](int x, int y) { return ARGB(0xFF000000u + x + 2 * y); });
  auto b = a->Clone();
  ASSERT_NE(b, nullptr);
  // Writes only the four bytes of pixel (0, 0). The lambda returns nothing because ASSERT_EQ
  // leaves through a plain return.
  auto overwrite = [](TGPBitmap& B, ARGB AColor) {
    TBitmapData d;
    ASSERT_EQ(B.LockBits(TGPRect(0, 0, 2, 2), ImageLockModeWrite, PixelFormat32bppARGB, d), Ok);
    std::memcpy(d.Scan0, &AColor, 4);
    B.UnlockBits(d);
  };
  overwrite(*b, 0x12345678u);
  EXPECT_EQ(Px(*a, 0, 0), 0xFF000000u);
  EXPECT_EQ(Px(*b, 0, 0), 0x12345678u);
  // Pixel (1, 1) keeps its 0xFF000000 + 1 + 2 * 1, so a lock for writing alone preserves the
  // pixels that are not written.
  EXPECT_EQ(Px(*b, 1, 1), 0xFF000003u);
  // The same check the other way round: changing the original must not reach the clone.
  overwrite(*a, 0x0u);
  EXPECT_EQ(Px(*b, 0, 0), 0x12345678u);

  // Objects that hold no image, or an empty one, clone to the same.
  TGPBitmap none;
  auto noneClone = none.Clone();
  ASSERT_NE(noneClone, nullptr);
  EXPECT_EQ(noneClone->GetWidth(), 0u);
  auto empty = Decode({});
  auto emptyClone = empty->Clone();
  ASSERT_NE(emptyClone, nullptr);
  EXPECT_EQ(emptyClone->GetHeight(), 0u);
}

// ---- drawing ----

// Four distinct opaque colours: a b / c d.
const ARGB kQuad[2][2] = {{0xFFFF0000u, 0xFF00FF00u}, {0xFF0000FFu, 0xFFFFFF00u}};

TEST_F(GdiPlus, NegativeExtentsMirror) {
  auto src = MakeBitmap(2, 2, [](int x, int y) { return kQuad[y][x]; });
  struct TCase {
    const char* Name;
    int X, Y, W, H;
    bool Smooth;
    bool FlipX, FlipY;
  };
  // With a negative extent the position is the far edge: X = 4 with W = -4 covers columns 0 to 3,
  // the same area as the upright case.
  const TCase cases[] = {
      {"upright 2x", 0, 0, 4, 4, false, false, false},
      {"left-right 2x", 4, 0, -4, 4, false, true, false},
      {"top-bottom 2x", 0, 4, 4, -4, false, false, true},
      {"both 2x", 4, 4, -4, -4, false, true, true},
      // At 1:1 every sample falls on a pixel centre, so smoothing must give the same pixels.
      {"left-right 1:1 smoothed", 2, 0, -2, 2, true, true, false},
      {"top-bottom 1:1 smoothed", 0, 2, 2, -2, true, false, true},
      {"both 1:1 smoothed", 2, 2, -2, -2, true, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    int size = std::abs(c.W);
    int scale = size / 2;
    auto dst = std::make_unique<TGPBitmap>(size, size);
    Draw(*dst, *src, c.X, c.Y, c.W, c.H, c.Smooth);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        // Works back from the target pixel to the source one. In "left-right 2x", target (0, 0)
        // gives sx = 0, flipped to 1, so it must show the upper right colour, green.
        int sx = x / scale, sy = y / scale;
        if (c.FlipX) sx = 1 - sx;
        if (c.FlipY) sy = 1 - sy;
        EXPECT_EQ(Px(*dst, x, y), kQuad[sy][sx]) << x << "," << y;
      }
  }
}

TEST_F(GdiPlus, NearestNeighbourUpscaleGivesExactBlocks) {
  // The colour spells out the position, counted from 1, so no two pixels are alike: (2, 1) is
  // 0xFF030020.
  auto src = MakeBitmap(3, 2, [](int x, int y) { return ARGB(0xFF000000u | (x + 1) << 16 | (y + 1) << 4); });
  struct TCase {
    int Scale, OffX, OffY;
  };
  for (const TCase c : {TCase{2, 0, 0}, TCase{3, 0, 0}, TCase{5, 1, 2}}) {
    SCOPED_TRACE(c.Scale);
    // Leaves one spare column and row past the picture, so drawing too far is caught as well as
    // drawing too little. Scale 5 at offset (1, 2) gives a 17 x 13 target.
    int w = 3 * c.Scale + c.OffX + 1, h = 2 * c.Scale + c.OffY + 1;
    auto dst = std::make_unique<TGPBitmap>(w, h);
    Draw(*dst, *src, c.OffX, c.OffY, 3 * c.Scale, 2 * c.Scale, false);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int sx = x - c.OffX, sy = y - c.OffY;
        // This has to be settled before dividing: -1 / 5 is 0 in C++, so a pixel left of the
        // picture would otherwise be matched with source column 0.
        bool inside = sx >= 0 && sy >= 0 && sx < 3 * c.Scale && sy < 2 * c.Scale;
        EXPECT_EQ(Px(*dst, x, y), inside ? Px(*src, sx / c.Scale, sy / c.Scale) : 0u) << x << "," << y;
      }
  }
}

TEST_F(GdiPlus, SmoothedUpscaleBlendsInsideAndKeepsAnOpaqueBorder) {
  auto src = MakeBitmap(4, 3, [](int x, int y) { return ARGB(0xFF000000u | (x * 80) << 16 | (y * 120) << 8); });
  for (bool mirrored : {false, true}) {
    SCOPED_TRACE(mirrored ? "mirrored" : "upright");
    // On a transparent target, smoothing that mixed in samples from beyond the picture's edge
    // would show as alpha below 0xFF in the outer pixels.
    auto dst = std::make_unique<TGPBitmap>(8, 6);  // transparent
    if (mirrored)
      Draw(*dst, *src, 8, 6, -8, -6, true);
    else
      Draw(*dst, *src, 0, 0, 8, 6, true);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) EXPECT_EQ(Px(*dst, x, y) >> 24, 0xFFu) << x << "," << y;
  }
  // Smoothing is on: between two source columns the colour lies between theirs.
  auto bw = MakeBitmap(2, 1, [](int x, int) { return x ? 0xFFFFFFFFu : 0xFF000000u; });
  auto dst = std::make_unique<TGPBitmap>(8, 1);
  Draw(*dst, *bw, 0, 0, 8, 1, true);
  // Column 3 has its centre at 3.5 / 4 = 0.875 in source units, between the source centres 0.5 and
  // 1.5. A linear blend gives 0.375 of white, about 0x60, whereas nearest neighbour would give
  // plain black. The wide bounds leave the exact filter open.
  ARGB mid = Px(*dst, 3, 0);
  EXPECT_GT(mid & 0xFF, 0x20u);
  EXPECT_LT(mid & 0xFF, 0xE0u);
  // The end columns lie outside the two source centres, where there is nothing to blend with, so
  // they keep the pure colours.
  EXPECT_EQ(Px(*dst, 0, 0), 0xFF000000u);
  EXPECT_EQ(Px(*dst, 7, 0), 0xFFFFFFFFu);
}

TEST_F(GdiPlus, DrawingBlendsSourceOver) {
  struct TCase {
    const char* Name;
    ARGB Source;
    ARGB Expected;
  };
  // For "half blends", alpha 0x80 leaves red at 128 and blue at 255 - 128 = 127, or 0x7F. The
  // transparent source is white on purpose: its colour must add nothing at alpha 0. The tolerance
  // of 1 allows for rounding.
  const TCase cases[] = {
      {"opaque replaces", 0xFF00FF00u, 0xFF00FF00u},
      {"transparent leaves", 0x00FFFFFFu, 0xFF0000FFu},
      {"half blends", 0x80FF0000u, 0xFF80007Fu},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto dst = MakeBitmap(2, 2, [](int, int) { return 0xFF0000FFu; });
    auto src = MakeBitmap(1, 1, [&](int, int) { return c.Source; });
    Draw(*dst, *src, 0, 0, 2, 2, false);
    ARGB got = Px(*dst, 1, 1);
    for (int shift = 0; shift < 32; shift += 8)
      EXPECT_NEAR(int((got >> shift) & 0xFF), int((c.Expected >> shift) & 0xFF), 1) << "channel " << shift / 8;
  }
}

TEST_F(GdiPlus, DrawingIsClippedToTheTargetAndUsesTheSourceRectangle) {
  auto src = MakeBitmap(4, 4, [](int x, int y) { return ARGB(0xFF000000u | x << 16 | y << 8); });
  auto dst = std::make_unique<TGPBitmap>(4, 4);
  // Two columns and one row fall off the upper left, so target (0, 0) shows source (2, 1), and
  // only 2 x 3 pixels are covered. The rest stays transparent.
  Draw(*dst, *src, -2, -1, 4, 4, false);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(Px(*dst, x, y), (x < 2 && y < 3) ? Px(*src, x + 2, y + 1) : 0u) << x << "," << y;

  TGPGraphics g(dst.get());
  g.SetInterpolationMode(InterpolationModeNearestNeighbor);
  // The single source pixel (3, 2) is stretched over the whole target.
  EXPECT_EQ(g.DrawImage(src.get(), TGPRect(0, 0, 4, 4), 3, 2, 1, 1, UnitPixel), Ok);
  EXPECT_EQ(Px(*dst, 3, 3), Px(*src, 3, 2));
  // Columns 3 and 4 are asked for, but the source ends at 3. A source rectangle that reaches
  // outside is an error, unlike a destination that does.
  EXPECT_EQ(g.DrawImage(src.get(), TGPRect(0, 0, 4, 4), 3, 2, 2, 1, UnitPixel), InvalidParameter);
}

// A 4000 x 3000 picture at 1500 % on an 800 x 600 surface: only what is visible is drawn, and it
// is the right part of the picture.
TEST_F(GdiPlus, HugeDestinationOnASmallTarget) {
  // Packs both coordinates into the colour without loss: the low bytes go to red and green, the
  // high parts to the two halves of blue. (3999, 2999) is 0xFF9FB7FB, so a pixel taken from the
  // wrong place always differs.
  auto src = MakeBitmap(4000, 3000, [](int x, int y) {
    return ARGB(0xFF000000u | (x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x >> 8) << 4) | (y >> 8));
  });
  std::vector<ARGB> srcPx = Pixels(*src).Px;
  struct TCase {
    const char* Name;
    int X, Y, W, H;
    bool Smooth;
  };
  // 60000 / 4000 is 15 target pixels for each source pixel. Upright, target (0, 0) is 30000 / 15 =
  // 2000 across and 20000 / 15 = 1333 down in the picture.
  const TCase cases[] = {
      {"upright", -30000, -20000, 60000, 45000, false},
      {"mirrored", 30800, 25600, -60000, -45000, false},
      {"smoothed", -30000, -20000, 60000, 45000, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto dst = std::make_unique<TGPBitmap>(800, 600);
    Draw(*dst, *src, c.X, c.Y, c.W, c.H, c.Smooth);
    std::vector<ARGB> got = Pixels(*dst).Px;
    // Mismatches are counted and reported once, as a failure for each of the 480000 pixels would
    // bury the result.
    int wrong = 0;
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x) {
        ARGB p = got[size_t(y) * 800 + x];
        if (c.Smooth) {
          // Blended colours depend on the filter, so the smoothed case only has to cover the
          // surface fully and opaquely.
          wrong += (p >> 24) != 0xFF;
          continue;
        }
        // Mirrored, the distance is measured from the right edge. X = 30800 is one past the last
        // column covered, so x = 799 gives 30000 / 15 = 2000 and x = 0 gives 30799 / 15 = 2053.
        int sx = c.W > 0 ? (x - c.X) / 15 : (c.X - 1 - x) / 15;
        int sy = c.H > 0 ? (y - c.Y) / 15 : (c.Y - 1 - y) / 15;
        wrong += p != srcPx[size_t(sy) * 4000 + sx];
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(GdiPlus, DrawArgumentErrors) {
  auto src = MakeBitmap(2, 2, [](int, int) { return 0xFFFFFFFFu; });
  auto dst = std::make_unique<TGPBitmap>(2, 2);
  TGPGraphics g(dst.get());
  EXPECT_EQ(g.DrawImage(nullptr, TGPRect(0, 0, 2, 2), 0, 0, 2, 2, UnitPixel), InvalidParameter);
  EXPECT_EQ(g.DrawImage(src.get(), TGPRect(0, 0, 2, 2), -1, 0, 2, 2, UnitPixel), InvalidParameter);
  // An empty destination counts as success and leaves the target untouched, while a bad source
  // rectangle is an error.
  EXPECT_EQ(g.DrawImage(src.get(), TGPRect(0, 0, 0, 2), 0, 0, 2, 2, UnitPixel), Ok);  // nothing to cover
  EXPECT_EQ(Px(*dst, 0, 0), 0u);
  TBitmapData d;
  src->LockBits(TGPRect(0, 0, 2, 2), ImageLockModeRead, PixelFormat32bppARGB, d);
  // A locked source cannot be drawn. The lock is released right after, so src is back in its
  // normal state when it is destroyed.
  EXPECT_EQ(g.DrawImage(src.get(), TGPRect(0, 0, 2, 2), 0, 0, 2, 2, UnitPixel), WrongState);
  src->UnlockBits(d);

  TGPBitmap none;
  TGPGraphics onNothing(&none);
  // A constructor returns no status, so a failed one is found only by asking for the last status.
  EXPECT_EQ(onNothing.GetLastStatus(), InvalidParameter);
  // The cast picks the device context overload, as a bare nullptr would also fit the bitmap
  // pointer.
  TGPGraphics onNoDC(static_cast<HDC>(nullptr));
  EXPECT_EQ(onNoDC.GetLastStatus(), InvalidParameter);
  TBitmap frameworkBitmap;  // a bitmap canvas has no device context to draw through
  frameworkBitmap.SetSize(2, 2);
  TGPGraphics onBitmapCanvas(frameworkBitmap.Canvas()->Handle());
  EXPECT_EQ(onBitmapCanvas.GetLastStatus(), InvalidParameter);
}

// A control that draws a picture through its canvas's device context at twice its size, then
// fills a small square with the canvas: the imaging layer must leave the painter as it found it.
class TPictureControl : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;
  // Borrowed: the test owns the bitmap and must keep it alive as long as the control can paint.
  TGPBitmap* Picture = nullptr;
  // Starts as an error, so the test also fails if Paint is not reached.
  TStatus Status = GenericError;
  // The inner block ends the graphics object before the canvas is used again. If drawing left a
  // changed origin, scale or clip behind, the white square would miss the control's upper left
  // corner.
  void Paint() override {
    {
      TGPGraphics g(Canvas()->Handle());
      g.SetInterpolationMode(InterpolationModeNearestNeighbor);
      // With the half-pixel offset each source pixel covers a whole 2 x 2 block, which the test's
      // x / 2, y / 2 lookup depends on.
      g.SetPixelOffsetMode(PixelOffsetModeHalf);
      Status = g.DrawImage(Picture, TGPRect(0, 0, 2 * Width(), 2 * Height()), 0, 0, int(Picture->GetWidth()),
                           int(Picture->GetHeight()), UnitPixel);
    }
    Canvas()->Brush().SetColor(clWhite);
    Canvas()->FillRect(TRect(0, 0, 2, 2));
  }
};

TEST_F(GdiPlus, DrawsOnAControlsCanvasInItsOriginAndClip) {
  auto pic = MakeBitmap(20, 15, [](int x, int y) { return ARGB(0xFF000000u | (x * 10) << 16 | (y * 10) << 8 | 7); });
  auto* form = new TForm(nullptr);
  form->SetClientWidth(100);
  form->SetClientHeight(80);
  auto* ctl = new TPictureControl(form);
  ctl->Picture = pic.get();
  ctl->SetParent(form);
  ctl->SetBounds(10, 20, 20, 15);
  form->Show();
  test::ProcessPending();
  auto img = test::Render(form);
  EXPECT_EQ(ctl->Status, Ok);
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 20; ++x) {
      // The white square was filled after the picture, so it wins in the first two rows and
      // columns. Elsewhere image pixel (15, 26) is control pixel (5, 6) and must show picture
      // pixel (2, 3).
      ARGB want = (x < 2 && y < 2) ? 0xFFFFFFFFu : Px(*pic, x / 2, y / 2);
      EXPECT_EQ(test::PixelAt(*img, 10 + x, 20 + y), want) << x << "," << y;
    }
  // The picture drawn at twice the control's size stays inside the control.
  EXPECT_NE(test::PixelAt(*img, 30, 20), Px(*pic, 10, 0));
  // (10, 35) lies just below the control's last row, 34. Without clipping, the doubled picture
  // would reach it with row 15 / 2 = 7.
  EXPECT_NE(test::PixelAt(*img, 10, 35), Px(*pic, 0, 7));
  // The form goes before pic leaves scope, so the control's borrowed pointer does not outlive the
  // bitmap.
  delete form;
}

// ---- encoders and saving ----

// Our PNG writer, read back by the toolkit's reader: every pixel exact, alpha and the colour under
// full transparency included, for pictures of one strip, of many strips and of many batches of
// strips, opaque (written as RGB) or not (RGBA).
TEST_F(GdiPlus, PngWriterKeepsEveryPixel) {
  struct TCase {
    const char* Name;
    int W, H;
    bool Opaque;
  };
  const TCase cases[] = {
      {"one pixel", 1, 1, false},   {"one row", 300, 1, true},          {"one column", 1, 300, false},
      {"many strips", 700, 900, true}, {"many batches", 64, 40000, false}, {"wide", 20000, 3, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fixed seed gives the same picture on every run, and it restarts for each case.
    uint32_t seed = 99;
    auto src = MakeBitmap(c.W, c.H, [&](int x, int y) {
      seed = seed * 1664525u + 1013904223u;
      // Smooth runs and noise, so every row filter gets its turn.
      const uint32_t smooth = uint32_t(x * 3 + y * 5) & 0xFF;
      // About two thirds of the 7 x 5 tiles carry a grey ramp, the rest noise. The shift leaves 24
      // bits, so the noise cannot spill into the alpha byte.
      const uint32_t rgb = (x / 7 + y / 5) % 3 ? smooth * 0x010101u : seed >> 8;
      const uint32_t alpha = c.Opaque ? 0xFFu : (seed >> 4) & 0xFF;
      return ARGB(alpha << 24 | rgb);
    });
    const Bytes png = Encode(*src, u"image/png");
    // Byte 25 follows the signature 8, length 4, type 4, width 4, height 4 and bit depth 1. Type 2
    // is RGB and 6 is RGBA. The one-pixel case rests on its only alpha: the seed's first step
    // gives 1178692198, whose bits 4 to 11 are 0xA6, so it is not opaque.
    EXPECT_EQ(png[25], c.Opaque ? 2 : 6);  // the colour type in the header
    auto back = Decode(png);
    ASSERT_EQ(back->GetWidth(), uint32_t(c.W));
    ASSERT_EQ(back->GetHeight(), uint32_t(c.H));
    int wrong = 0;
    // Stops after five mismatches, as the largest case has 2560000 pixels.
    for (int y = 0; y < c.H && wrong < 5; ++y)
      for (int x = 0; x < c.W && wrong < 5; ++x)
        if (Px(*back, x, y) != Px(*src, x, y)) {
          ADD_FAILURE() << x << "," << y << ": " << std::hex << Px(*back, x, y) << " instead of " << Px(*src, x, y);
          ++wrong;
        }
  }
}

// A lossless WebP keeps every pixel exactly, partly and fully transparent ones included.
TEST_F(GdiPlus, WebpIsSavedLosslessWithAlpha) {
  // Alpha wraps at 256, so zero turns up over a colour too: (36, 4) gives 252 + 4 = 256, hence
  // alpha 0 over red 216 and green 44.
  auto src = MakeBitmap(37, 23, [](int x, int y) {
    return ARGB(uint32_t((x * 7 + y) & 0xFF) << 24 | uint32_t(x * 6) << 16 | uint32_t(y * 11) << 8 | 0x5A);
  });
  // Some pixels fully transparent over a colour: that colour is kept too.
  const Bytes webp = Encode(*src, u"image/webp");
  ASSERT_GT(webp.size(), 16u);
  // The name of the first chunk follows the 12-byte RIFF header; VP8L marks lossless data. The
  // size check above keeps this range inside the file.
  EXPECT_EQ(std::string(webp.begin() + 12, webp.begin() + 16), "VP8L");
  auto back = Decode(webp);
  ASSERT_EQ(back->GetWidth(), 37u);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) ASSERT_EQ(Px(*back, x, y), Px(*src, x, y)) << x << "," << y;
}

TEST_F(GdiPlus, EncoderList) {
  uint32_t n = 0, size = 0;
  ASSERT_EQ(GdipGetImageEncodersSize(&n, &size), Ok);
  ASSERT_EQ(n, 6u);
  // Strictly more than the records, because the strings they point to need room as well.
  ASSERT_GT(size, n * sizeof(ImageCodecInfo));
  std::vector<uint64_t> buf((size + 7) / 8);
  auto* codecs = reinterpret_cast<ImageCodecInfo*>(buf.data());
  // One byte short must be refused; a partly filled list would hold pointers to strings that did
  // not fit.
  EXPECT_EQ(GdipGetImageEncoders(n, size - 1, codecs), InsufficientBuffer);
  ASSERT_EQ(GdipGetImageEncoders(n, size, codecs), Ok);
  struct TWant {
    uint32_t Clsid1;
    const char16_t* Mime;
  };
  const TWant want[] = {{0x557CF400, u"image/bmp"},
                        {0x557CF401, u"image/jpeg"},
                        {0x557CF402, u"image/gif"},
                        {0x557CF405, u"image/tiff"},
                        {0x557CF406, u"image/png"},
                        {0x557CF4A0, u"image/webp"}};
  const auto* begin = reinterpret_cast<const uint8_t*>(buf.data());
  for (uint32_t i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    const ImageCodecInfo& c = codecs[i];
    // The identifiers differ in their first field only. The extra parentheses keep the macro from
    // splitting its arguments at the commas inside the braces.
    EXPECT_EQ(c.Clsid, (CLSID{want[i].Clsid1, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}}));
    ASSERT_NE(c.MimeType, nullptr);
    EXPECT_EQ(std::u16string(c.MimeType), want[i].Mime);
    // The strings live in the same buffer, after the records.
    const auto* m = reinterpret_cast<const uint8_t*>(c.MimeType);
    EXPECT_GE(m, begin + n * sizeof(ImageCodecInfo));
    EXPECT_LT(m, begin + size);
  }
}

TEST_F(GdiPlus, BmpSaveReadsBackEveryByte) {
  // Several colours have zero or low alpha with colour bytes set. A writer that premultiplied or
  // dropped alpha would change them.
  const ARGB px[6] = {0x00000000u, 0x000000FFu, 0x80102030u, 0xFFFFFFFFu, 0x01020304u, 0x7F00FF00u};
  auto b = MakeBitmap(3, 2, [&](int x, int y) { return px[y * 3 + x]; });
  CLSID bmp = EncoderFor(u"image/bmp");

  TBytesStream s;
  ASSERT_EQ(b->Save(s, bmp), Ok);
  const Bytes& f = s.Bytes();
  // 54 bytes of headers plus six pixels of four bytes.
  ASSERT_GE(f.size(), 54u + 24u);
  EXPECT_EQ(f[14], 40);                       // info header
  EXPECT_EQ(f[28], 32);                       // bits per pixel
  EXPECT_EQ(f[30] | f[31] | f[32] | f[33], 0);  // BI_RGB
  // The height fills bytes 22 to 25, little-endian, so the sign is the top bit of byte 25.
  EXPECT_EQ(f[25] & 0x80, 0);                 // positive height: bottom-up rows

  String path = testing::TempDir() + "ka_gdiplus_save.bmp";
  ASSERT_EQ(b->Save(path, bmp), Ok);
  for (int from = 0; from < 2; ++from) {
    SCOPED_TRACE(from ? "file" : "stream");
    TBitmap r;
    if (from) {
      r.LoadFromFile(path);
    } else {
      // Reading begins at the stream's current position, which has to go back to the start after
      // the save.
      s.SetPosition(0);
      r.LoadFromStream(s);
    }
    ASSERT_EQ(r.Width(), 3);
    ASSERT_EQ(r.Height(), 2);
    EXPECT_EQ(r.PixelFormat(), pf32bit);
    for (int i = 0; i < 6; ++i) {
      ARGB got;
      // Pixel i = 4 is row 1, column 1, four bytes into its scan line. ScanLine counts rows from
      // the top although the file stores them bottom-up.
      std::memcpy(&got, r.ScanLine(i / 3) + 4 * (i % 3), 4);
      EXPECT_EQ(got, px[i]) << i;
    }
  }
  std::remove(path.c_str());

  CLSID unknown{1, 2, 3, {4}};
  EXPECT_EQ(b->Save(s, unknown), UnknownImageFormat);
  EXPECT_EQ(b->Save("/nonexistent-dir/x.bmp", bmp), Win32Error);

  // A save to a file that cannot be encoded leaves the file there as it was.
  std::FILE* f0 = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f0, nullptr);
  std::fputs("old", f0);
  std::fclose(f0);
  // The target file must not be opened for writing until encoding is known to be possible, or the
  // old content would already be gone.
  EXPECT_EQ(b->Save(path, unknown), UnknownImageFormat);
  TBitmapData d;
  ASSERT_EQ(b->LockBits(TGPRect(0, 0, 3, 2), ImageLockModeRead, PixelFormat32bppARGB, d), Ok);
  // The second way to fail: the encoder is known, but the bitmap is locked.
  EXPECT_EQ(b->Save(path, bmp), WrongState);
  b->UnlockBits(d);
  std::FILE* f1 = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f1, nullptr);
  // Zero-filled, so the three bytes read form a terminated string. Asking for all eight and
  // getting three also shows that nothing was appended.
  char kept[8] = {};
  EXPECT_EQ(std::fread(kept, 1, sizeof kept, f1), 3u);
  std::fclose(f1);
  EXPECT_STREQ(kept, "old");
  std::remove(path.c_str());
}

}  // namespace
}  // namespace ka
