// The framework bitmap's BMP reader and writer, and reading whole files into byte streams.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Classes.h"
#include "platform/GdiPlus.h"
#include "platform/Graphics.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"

namespace ka {
namespace {

using Bytes = support::TBytes;
using support::MakeBmp;
using support::PutLE;
using support::TBmpSpec;

// The four bytes of each pixel as a little-endian word, top row first.
std::vector<uint32_t> Pixels(const TBitmap& B) { return support::Pixels(B).Px; }

// Rows in file order, each padded to four bytes.
Bytes Rows(std::initializer_list<Bytes> ARows) {
  Bytes out;
  for (const Bytes& r : ARows) {
    // Each earlier pass leaves the buffer a multiple of four long, so rounding up the total pads
    // just the row added last: a 9-byte row grows to 12, an 8-byte row stays as it is.
    out.insert(out.end(), r.begin(), r.end());
    out.resize((out.size() + 3) / 4 * 4, 0);
  }
  return out;
}

// Gives each 16-bit pixel low byte first, as the file stores it: 0x7C00 becomes the bytes 00 7C.
// The result is one unpadded row, so callers pass it through Rows.
Bytes LE16(std::initializer_list<uint16_t> AValues) {
  Bytes b;
  for (uint16_t v : AValues) PutLE(b, v, 2);
  return b;
}

// Reads from a fresh stream and lets the reader's exception through, which the malformed-file test
// depends on to tell refusal from acceptance.
void LoadBytes(TBitmap& B, const Bytes& AData) {
  TBytesStream s(AData);
  B.LoadFromStream(s);
}

constexpr uint32_t kBg = 0xFF000000;  // pixels an RLE file leaves out: opaque black

// One readable file with what the bitmap must report after loading it. Width and Height are the
// decoded sizes, so a file height of -2 is expected as 2, and Format is the reported pixel format,
// which need not match a bit count.
struct TVariant {
  const char* Name;
  TBmpSpec File;
  int Width, Height;
  TPixelFormat Format;
  std::vector<uint32_t> Expected;  // top row first
};

// Colours as 0xRRGGBB; the expected pixels carry the same value with 0xFF on top. Entry 0 is dark
// grey, not black, so a pixel drawn with index 0 can be told from the kBg that RLE data leaves
// behind.
const std::vector<uint32_t> kPal = {0x101010, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

// Builds the table both reader tests walk through. A block sets just the fields it is about; the
// rest stay at the TBmpSpec defaults, which here amount to a 1 x 1 uncompressed 24-bit file. Data
// is in file order, bottom row first unless the height is negative, while Expected starts at the
// top.
std::vector<TVariant> Variants() {
  std::vector<TVariant> v;
  {
    TBmpSpec s;  // 1 bit: bottom row 1 0 1, top row 0 1 1
    s.Width = 3, s.Height = 2, s.Bpp = 1, s.Palette = {0x000000, 0xFFFFFF};
    // The leftmost pixel is the highest bit: 0xA0 is 1010 0000, giving 1 0 1, and 0x60 is 0110
    // 0000, giving 0 1 1. The low five bits of each byte are unused.
    s.Data = Rows({{0xA0}, {0x60}});
    v.push_back({"pal1", s, 3, 2, pf1bit, {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}});
  }
  {
    TBmpSpec s;  // 2 bits: indices 0 1 2
    s.Width = 3, s.Bpp = 2, s.Palette = {kPal[1], kPal[2], kPal[3], kPal[4]};
    // 0x18 is 00 01 10 00 in pairs, so the pixels are 0, 1 and 2 and the last pair is unused.
    s.Data = Rows({{0x18}});
    v.push_back({"pal2", s, 3, 1, pfCustom, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF}});
  }
  {
    TBmpSpec s;  // 4 bits, a palette of three entries: indices 2 0 1
    s.Width = 3, s.Bpp = 4, s.ColorsUsed = 3, s.Palette = {kPal[1], kPal[2], kPal[3]};
    // The high nibble is the left pixel: 2 and 0 from the first byte, 1 from the second, whose low
    // nibble lies past the width.
    s.Data = Rows({{0x20, 0x10}});
    v.push_back({"pal4 short palette", s, 3, 1, pf4bit, {0xFF0000FF, 0xFFFF0000, 0xFF00FF00}});
  }
  {
    TBmpSpec s;  // 8 bits: bottom row 3 0, top row 1 2
    s.Width = 2, s.Height = 2, s.Bpp = 8, s.ColorsUsed = 4, s.Palette = {kPal[0], kPal[1], kPal[2], kPal[3]};
    s.Data = Rows({{3, 0}, {1, 2}});
    v.push_back({"pal8", s, 2, 2, pf8bit, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF101010}});
  }
  {
    TBmpSpec s;  // RLE8 with a run, an end of line, an absolute run, a delta and an unset background
    s.Width = 4, s.Height = 3, s.Bpp = 8, s.Compression = 1, s.Palette = {kPal[0], kPal[1], kPal[2], kPal[3]};
    // Traced: 2,1 draws two pixels of index 1; 0,0 ends the line; 0,3 copies indices 2 3 1 and
    // skips a pad byte, since absolute runs fill whole 16-bit words; 0,2,0,1 moves up one row from
    // x = 3; 1,2 draws index 2 there; 0,1 ends the picture. Pixels jumped over keep kBg.
    s.Data = {2, 1, 0, 0, 0, 3, 2, 3, 1, 0, 0, 2, 0, 1, 1, 2, 0, 1};
    v.push_back({"rle8", s, 4, 3, pf8bit,
                 {kBg, kBg, kBg, 0xFF00FF00,                //
                  0xFF00FF00, 0xFF0000FF, 0xFFFF0000, kBg,  //
                  0xFFFF0000, 0xFFFF0000, kBg, kBg}});
  }
  {
    TBmpSpec s;  // RLE4: a run of alternating nibbles, end of line, an odd absolute run
    s.Width = 5, s.Height = 2, s.Bpp = 4, s.Compression = 2, s.Palette = kPal;
    // Traced: 3,0x12 alternates nibbles as 1 2 1; 0,0 ends the line; 0,5 copies five nibbles 1 2 3
    // 0 4 from three bytes, where the last nibble is unused and a fourth byte pads to a 16-bit
    // word; 0,1 ends the picture.
    s.Data = {3, 0x12, 0, 0, 0, 5, 0x12, 0x30, 0x40, 0, 0, 1};
    v.push_back({"rle4", s, 5, 2, pf4bit,
                 {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF101010, 0xFFFFFFFF,  //
                  0xFFFF0000, 0xFF00FF00, 0xFFFF0000, kBg, kBg}});
  }
  {
    TBmpSpec s;  // 16 bits without masks: 5-5-5
    s.Width = 3, s.Bpp = 16;
    // Five bits are widened to the full range: 31 becomes 0xFF, and 0x4210 holds 16 in each
    // channel, which becomes 0x84. A bare shift by three would give 0x80 and would not reach full
    // white.
    s.Data = Rows({LE16({0x7C00, 0x03FF, 0x4210})});
    v.push_back({"rgb16 555", s, 3, 1, pf15bit, {0xFFFF0000, 0xFF00FFFF, 0xFF848484}});
  }
  {
    TBmpSpec s;  // 16 bits, 5-6-5 bit fields
    s.Width = 3, s.Bpp = 16, s.Compression = 3, s.Masks = {0xF800, 0x07E0, 0x001F};
    // Green has six bits here, so 0x0841 holds red 1, green 2 and blue 1, and each of them widens
    // to 0x08.
    s.Data = Rows({LE16({0xF800, 0x07E0, 0x0841})});
    v.push_back({"rgb16 565", s, 3, 1, pf16bit, {0xFFFF0000, 0xFF00FF00, 0xFF080808}});
  }
  {
    TBmpSpec s;  // 24 bits with row padding
    s.Width = 3, s.Height = 2;
    // Bytes run blue, green, red, so 1, 2, 3 is 0x030201. Nine bytes a row are padded to twelve; a
    // reader that missed the padding would shift the second file row, which is the top one.
    s.Data = Rows({{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}});
    v.push_back({"rgb24", s, 3, 2, pf24bit,
                 {0xFF0C0B0A, 0xFF0F0E0D, 0xFF121110, 0xFF030201, 0xFF060504, 0xFF090807}});
  }
  {
    TBmpSpec s;  // 32 bits: the fourth byte stays as stored
    s.Width = 2, s.Bpp = 32;
    s.Data = {1, 2, 3, 0, 4, 5, 6, 0x80};
    v.push_back({"rgb32", s, 2, 1, pf32bit, {0x00030201, 0x80060504}});
  }
  {
    TBmpSpec s;  // 32-bit bit fields in the usual layout: stored bytes kept
    s.Bpp = 32, s.Compression = 3, s.Masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
    s.Data = {9, 8, 7, 0x42};
    v.push_back({"rgb32 bitfields", s, 1, 1, pf32bit, {0x42070809}});
  }
  {
    TBmpSpec s;  // other masks: decoded; no alpha mask gives a fourth byte of 0
    s.Bpp = 32, s.Compression = 3, s.Masks = {0x000000FF, 0x0000FF00, 0x00FF0000};
    // The stored word is 0x44332211. The masks take red from its lowest byte, giving 0x112233, and
    // 0x44 is dropped because no mask covers it.
    s.Data = {0x11, 0x22, 0x33, 0x44};
    v.push_back({"rgb32 xbgr", s, 1, 1, pf32bit, {0x00112233}});
  }
  {
    TBmpSpec s;  // BI_ALPHABITFIELDS: four masks after the header
    s.Bpp = 32, s.Compression = 6, s.Masks = {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF};
    // The word is 0x10203080: red 0x10, green 0x20 and blue 0x30 from the top down, with alpha
    // 0x80 in the lowest byte.
    s.Data = {0x80, 0x30, 0x20, 0x10};
    v.push_back({"rgba32 alphabitfields", s, 1, 1, pf32bit, {0x80102030}});
  }
  {
    TBmpSpec s;  // V5 header with 10-10-10-2 masks inside it
    s.HeaderSize = 124, s.Width = 2, s.Bpp = 32, s.Compression = 3;
    s.Masks = {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000};
    // The words are 0xFFF00000 and 0x400003FF. The first has red and alpha full. The second has
    // blue full and alpha 1 out of 3, which widens to 0x55.
    s.Data = {0x00, 0x00, 0xF0, 0xFF, 0xFF, 0x03, 0x00, 0x40};
    v.push_back({"v5 rgba 1010102", s, 2, 1, pf32bit, {0xFFFF0000, 0x550000FF}});
  }
  {
    TBmpSpec s;  // V4 header, palette
    s.HeaderSize = 108, s.Width = 2, s.Bpp = 8, s.ColorsUsed = 2, s.Palette = {kPal[1], kPal[2]};
    s.Data = Rows({{1, 0}});
    v.push_back({"v4 pal8", s, 2, 1, pf8bit, {0xFF00FF00, 0xFFFF0000}});
  }
  {
    TBmpSpec s;  // negative height: rows top first
    s.Height = -2;
    s.Data = Rows({{1, 2, 3}, {4, 5, 6}});
    v.push_back({"top-down", s, 1, 2, pf24bit, {0xFF030201, 0xFF060504}});
  }
  {
    TBmpSpec s;  // OS/2 core header: 16-bit sizes, three-byte palette entries
    s.HeaderSize = 12, s.Width = 2, s.Bpp = 8, s.Palette = {kPal[1], kPal[3]};
    s.Data = Rows({{1, 0}});
    v.push_back({"core header", s, 2, 1, pf8bit, {0xFF0000FF, 0xFFFF0000}});
  }
  {
    TBmpSpec s;  // OS/2 2.x header of 64 bytes
    s.HeaderSize = 64, s.Width = 2, s.Bpp = 8, s.ColorsUsed = 2, s.Palette = {kPal[3], kPal[4]};
    s.Data = Rows({{1, 0}});
    v.push_back({"os2 v2 header", s, 2, 1, pf8bit, {0xFFFFFFFF, 0xFF0000FF}});
  }
  {
    TBmpSpec s;  // OS/2 RLE24
    s.HeaderSize = 64, s.Width = 3, s.Bpp = 24, s.Compression = 4;
    // Each count is followed by a whole pixel in blue, green, red order: two of 1 2 3, one of 4 5
    // 6, then the end marker 0,1.
    s.Data = {2, 1, 2, 3, 1, 4, 5, 6, 0, 1};
    v.push_back({"os2 rle24", s, 3, 1, pf24bit, {0xFF030201, 0xFF030201, 0xFF060504}});
  }
  return v;
}

TEST(BmpReader, ReadsEachVariant) {
  for (const TVariant& c : Variants()) {
    SCOPED_TRACE(c.Name);
    TBitmap b;
    // The fatal form ends the whole test at the first variant that throws, since comparing a
    // bitmap that was not loaded would say nothing more.
    ASSERT_NO_THROW(LoadBytes(b, MakeBmp(c.File)));
    EXPECT_EQ(b.Width(), c.Width);
    EXPECT_EQ(b.Height(), c.Height);
    EXPECT_EQ(b.PixelFormat(), c.Format);
    EXPECT_EQ(Pixels(b), c.Expected);
  }
}

// The imaging decoder reads BMP content through the same reader, so every variant decodes to a
// picture with the same four bytes a pixel (a 32-bit file's fourth byte is left for the image
// element's alpha pass to judge).
TEST(BmpReader, DecoderShowsEveryVariantItReads) {
  for (const TVariant& c : Variants()) {
    SCOPED_TRACE(c.Name);
    TBytesStream bytes(MakeBmp(c.File));
    // With soReference the adapter does not free the stream, which is a local object. The order of
    // declaration matters too: the picture goes first, then the adapter, then the stream they read
    // from.
    TStreamAdapter adapter(&bytes, soReference);
    TGPBitmap bmp(&adapter);
    ASSERT_EQ(bmp.GetWidth(), uint32_t(c.Width));
    ASSERT_EQ(bmp.GetHeight(), uint32_t(c.Height));
    for (int y = 0; y < c.Height; ++y)
      for (int x = 0; x < c.Width; ++x) {
        ARGB got = 0;
        bmp.GetPixel(x, y, got);
        EXPECT_EQ(got, c.Expected[size_t(y * c.Width + x)]) << x << "," << y;
      }
  }
}

struct TMalformed {
  const char* Name;
  Bytes Data;
};

// Builds files that must each be refused. Most start from one valid picture with a single thing
// changed, so a refusal can be put down to that change.
std::vector<TMalformed> MalformedFiles() {
  TBmpSpec ok;  // 2 x 2, 24 bits
  ok.Width = 2, ok.Height = 2;
  ok.Data = Rows({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}});
  const Bytes good = MakeBmp(ok);
  // Changes a copy of the good description but leaves its 16 bytes of pixel data alone, so a case
  // that enlarges the size also ends up with too little data.
  auto with = [&](auto AChange) {
    TBmpSpec s = ok;
    AChange(s);
    return MakeBmp(s);
  };
  auto rle8 = [&](int AW, int AH, Bytes AData) {
    TBmpSpec s;
    s.Width = AW, s.Height = AH, s.Bpp = 8, s.Compression = 1, s.Palette = {kPal[0], kPal[1]};
    s.Data = std::move(AData);
    return MakeBmp(s);
  };
  std::vector<TMalformed> v;
  // The file header takes 14 bytes, so a cut at 10 falls inside it and one at 30 inside the header
  // that follows.
  v.push_back({"file header cut", Bytes(good.begin(), good.begin() + 10)});
  v.push_back({"info header cut", Bytes(good.begin(), good.begin() + 30)});
  // The last file row is six pixel bytes and two of padding, so taking off four loses real pixel
  // bytes and not just padding.
  v.push_back({"pixel data cut", Bytes(good.begin(), good.end() - 4)});
  Bytes magic = good;
  magic[0] = 'X';
  v.push_back({"no BM", magic});
  v.push_back({"huge size, little data", with([](TBmpSpec& s) { s.Width = 100000, s.Height = 100000; })});
  // This size is within what ImageSizeAllowed accepts, so the refusal has to come from comparing
  // the size with the data present.
  v.push_back({"largest size, little data", with([](TBmpSpec& s) { s.Width = 16384, s.Height = 16384; })});
  // Run-length data may be short for a picture of any size, so here the data length proves nothing
  // and the size itself has to be refused.
  v.push_back({"huge rle", rle8(100000, 100000, {0, 1})});
  v.push_back({"bad bit count", with([](TBmpSpec& s) { s.Bpp = 7; })});
  v.push_back({"bad planes", with([](TBmpSpec& s) { s.Planes = 2; })});
  v.push_back({"zero width", with([](TBmpSpec& s) { s.Width = 0; })});
  v.push_back({"negative width", with([](TBmpSpec& s) { s.Width = -2; })});
  v.push_back({"zero height", with([](TBmpSpec& s) { s.Height = 0; })});
  v.push_back({"unknown header size", with([](TBmpSpec& s) { s.HeaderSize = 200; })});
  v.push_back({"embedded png", with([](TBmpSpec& s) { s.Compression = 5; })});
  v.push_back({"data offset inside header", with([](TBmpSpec& s) { s.OffBits = 20; })});
  v.push_back({"data offset past end", with([](TBmpSpec& s) { s.OffBits = 5000; })});
  {
    TBmpSpec s;
    s.Width = 2, s.Bpp = 8, s.ColorsUsed = 2, s.Palette = {kPal[0], kPal[1]};
    s.Data = Rows({{1, 5}});
    v.push_back({"palette index past palette", MakeBmp(s)});
  }
  {
    TBmpSpec s;
    // The first mask has bits 0 to 7 and 16 to 23 set with a gap between them, so it describes no
    // single run of bits to take a channel from.
    s.Bpp = 32, s.Compression = 3, s.Masks = {0x00FF00FF, 0x0000FF00, 0xFF000000};
    s.Data = {0, 0, 0, 0};
    v.push_back({"mask with a hole", MakeBmp(s)});
  }
  {
    TBmpSpec s;
    // The first mask covers bits 16 to 20, all of them above a 16-bit pixel.
    s.Bpp = 16, s.Compression = 3, s.Masks = {0x1F0000, 0x07E0, 0x001F};
    s.Data = {0, 0, 0, 0};
    v.push_back({"mask wider than the pixel", MakeBmp(s)});
  }
  // The end of line moves past the single row, and the next run then has no row to go to. This is
  // an error, unlike a run that goes past the right edge, which is cut.
  v.push_back({"rle run below last row", rle8(1, 1, {1, 1, 0, 0, 1, 1, 0, 1})});
  v.push_back({"rle delta past the end", rle8(1, 1, {0, 2, 0, 5, 0, 1})});
  // The run promises four indices and the data ends after two.
  v.push_back({"rle absolute run cut off", rle8(4, 1, {0, 4, 1, 1})});
  v.push_back({"rle index past palette", rle8(2, 1, {2, 7, 0, 1})});
  {
    TBmpSpec s;
    s.Width = 1, s.Height = -1, s.Bpp = 8, s.Compression = 1, s.Palette = {kPal[0]};
    s.Data = {1, 0, 0, 1};
    v.push_back({"top-down rle", MakeBmp(s)});
  }
  return v;
}

TEST(BmpReader, RejectsMalformedFilesAndKeepsTheBitmap) {
  for (const TMalformed& c : MalformedFiles()) {
    SCOPED_TRACE(c.Name);
    TBitmap b;
    b.SetSize(2, 1);
    b.SetPixelFormat(pf24bit);
    // Marks one byte so the old content differs from a freshly filled bitmap. A reader that
    // resized or cleared the target before it had checked the file would be caught by the
    // comparisons below.
    b.ScanLine(0)[0] = 0x5A;
    const std::vector<uint32_t> before = Pixels(b);
    // Caught by hand rather than with EXPECT_THROW, so that the message is checked along with the
    // type.
    try {
      LoadBytes(b, c.Data);
      ADD_FAILURE() << "accepted";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), "Bitmap image is not valid");
    }
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Height(), 1);
    EXPECT_EQ(b.PixelFormat(), pf24bit);
    EXPECT_EQ(Pixels(b), before);
  }
}

TEST(BmpReader, RleRunsPastTheRowAreCut) {
  TBmpSpec s;
  s.Width = 2, s.Height = 2, s.Bpp = 8, s.Compression = 1, s.Palette = {kPal[0], kPal[1]};
  s.Data = {5, 1, 0, 0, 1, 0, 0, 1};  // five pixels into a row of two, then the next row
  TBitmap b;
  LoadBytes(b, MakeBmp(s));
  // The three surplus pixels are dropped, not wrapped. The end of line then moves up just one row,
  // where a single pixel of index 0 is drawn and its neighbour keeps the background.
  EXPECT_EQ(Pixels(b), (std::vector<uint32_t>{0xFF101010, kBg, 0xFFFF0000, 0xFFFF0000}));
}

TEST(BmpReader, ReadsFromThePositionAndMovesPastTheFile) {
  TBmpSpec s;
  s.Data = Rows({{1, 2, 3}});
  Bytes file = MakeBmp(s);
  // Three foreign bytes before the file and one after it: the load must start at the current
  // position and stop right after the file, leaving the last byte for the next reader.
  Bytes data = {0xEE, 0xEE, 0xEE};
  data.insert(data.end(), file.begin(), file.end());
  data.push_back(0xEE);
  TBytesStream stream(data);
  stream.SetPosition(3);
  TBitmap b;
  b.LoadFromStream(stream);
  EXPECT_EQ(Pixels(b), (std::vector<uint32_t>{0xFF030201}));
  EXPECT_EQ(stream.Position(), int64_t(3 + file.size()));
}

// No bytes at all counts as an empty picture, not as a malformed one: nothing is thrown and the
// old 3 x 3 content goes.
TEST(BmpReader, EmptyStreamGivesEmptyBitmap) {
  TBitmap b;
  b.SetSize(3, 3);
  TBytesStream s;
  b.LoadFromStream(s);
  EXPECT_TRUE(b.Empty());
}

TEST(BmpWriter, RoundTripsPixels) {
  struct TCase {
    TPixelFormat Format;
    std::vector<uint32_t> Expected;
  };
  // The fourth bytes vary, so the two cases differ: 32 bits keep them, while 24 bits have no room
  // for them and they read back as 0xFF.
  const std::vector<uint32_t> written = {0x00000000, 0x000000FF, 0x80102030, 0xFFFFFFFF, 0x01020304, 0x7F000000};
  const TCase cases[] = {
      {pf32bit, written},  // every byte, the fourth included
      {pf24bit, {0xFF000000, 0xFF0000FF, 0xFF102030, 0xFFFFFFFF, 0xFF020304, 0xFF000000}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Format);
    TBitmap b;
    b.SetSize(3, 2);  // odd width: 24-bit rows need padding
    b.SetPixelFormat(c.Format);
    // A pixel takes four bytes in memory in the 24-bit format too. Index 4, for example, goes to
    // row 1 at byte offset 4.
    for (int i = 0; i < 6; ++i) std::memcpy(b.ScanLine(i / 3) + 4 * (i % 3), &written[i], 4);
    TBytesStream s;
    b.SaveToStream(s);
    EXPECT_EQ(s.Position(), s.Size());
    // Saving leaves the position at the end, and loading starts from the position, so without this
    // the reader would find nothing.
    s.SetPosition(0);
    TBitmap r;
    r.LoadFromStream(s);
    EXPECT_EQ(r.PixelFormat(), c.Format);
    EXPECT_EQ(Pixels(r), c.Expected);

    support::TTempDir dir;
    String path = dir.File("roundtrip.bmp");
    b.SaveToFile(path);
    TBitmap f;
    f.LoadFromFile(path);
    EXPECT_EQ(Pixels(f), c.Expected);
  }
}

TEST(Bitmap, SetSizeKeepsPixelsAndFillsOpaqueBlack) {
  TBitmap b;
  b.SetSize(2, 1);
  EXPECT_EQ(Pixels(b), (std::vector<uint32_t>{kBg, kBg}));
  // Byte 4 is the blue byte of the second pixel, seen below as kBg | 7. It has to stay at column 1
  // of the top row when the wider bitmap gets longer rows.
  b.ScanLine(0)[4] = 7;
  b.SetSize(3, 2);
  EXPECT_EQ(Pixels(b), (std::vector<uint32_t>{kBg, kBg | 7, kBg, kBg, kBg, kBg}));
  b.SetSize(1, 1);
  EXPECT_EQ(Pixels(b), (std::vector<uint32_t>{kBg}));
}

TEST(Bitmap, SizeBeyondTheLimitRaisesAndKeepsTheBitmap) {
  TBitmap b;
  b.SetSize(2, 2);
  EXPECT_THROW(b.SetSize(16385, 16384), EOutOfResources);
  EXPECT_THROW(b.SetSize(100000, 100000), EOutOfResources);
  EXPECT_EQ(b.Width(), 2);
  EXPECT_EQ(b.Height(), 2);
  EXPECT_TRUE(ImageSizeAllowed(16384, 16384));
  EXPECT_FALSE(ImageSizeAllowed(16384, 16385));
  // The product is 2 to the 80th, which does not fit in 64 bits; wrapped around it would be 0 and
  // look small, so the check must not rely on a plain multiplication.
  EXPECT_FALSE(ImageSizeAllowed(int64_t(1) << 40, int64_t(1) << 40));
}

TEST(Bitmap, ScanLineOutsideRaises) {
  TBitmap b;
  b.SetSize(2, 3);
  EXPECT_THROW(b.ScanLine(-1), EInvalidGraphic);
  EXPECT_THROW(b.ScanLine(3), EInvalidGraphic);
  // Rows lie in memory from the top down, one stride apart.
  EXPECT_EQ(b.ScanLine(2) - b.ScanLine(0), 2 * b.Stride());
}

// ---- files into byte streams ----

class FileLoad : public testing::Test {
 protected:
  support::TTempDir Dir;
};

TEST_F(FileLoad, ReadsTheWholeFileFromTheStart) {
  String path = Dir.File("file");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fputs("BMhello", f);
  std::fclose(f);
  TBytesStream s;
  // Old content and a position in the middle show that loading replaces the bytes and goes back to
  // the start.
  s.SetSize(3);
  s.SetPosition(2);
  s.LoadFromFile(path);
  EXPECT_EQ(s.Bytes(), (Bytes{'B', 'M', 'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(s.Position(), 0);
}

TEST_F(FileLoad, RefusesWhatIsNoRegularFile) {
  ASSERT_EQ(::mkfifo(Dir.File("fifo").c_str(), 0600), 0);
  // Sparse: larger than any picture a reader accepts, yet it takes no disk space.
  std::FILE* f = std::fopen(Dir.File("huge").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // Extends the empty file to 256 MiB over the limit without writing any data.
  ASSERT_EQ(::truncate(Dir.File("huge").c_str(), kMaxImageBytes + (int64_t(256) << 20)), 0);
  struct TCase {
    String Path;
    String Reason;
  };
  const TCase cases[] = {
      {Dir.File("missing.bmp"), "No such file or directory"},
      {Dir.Path(), "Is a directory"},
      {Dir.File("fifo"), "Not a regular file"},  // no writer: must not wait for one
      {"/dev/zero", "Not a regular file"},     // endless: must not be read
      {Dir.File("huge"), "File too large"},       // refused before anything is read
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Path);
    TBytesStream s(Bytes{1, 2, 3});
    try {
      s.LoadFromFile(c.Path);
      ADD_FAILURE() << "opened";
    } catch (const EFOpenError& e) {
      EXPECT_EQ(e.Message(), "Cannot open file \"" + c.Path + "\". " + c.Reason);
    }
    // A refused file leaves the stream's old bytes in place.
    EXPECT_EQ(s.Bytes(), (Bytes{1, 2, 3}));
    TBitmap b;
    // The bitmap passes on the same open error instead of turning it into an invalid-picture one.
    EXPECT_THROW(b.LoadFromFile(c.Path), EFOpenError);
  }
}

}  // namespace
}  // namespace ka
