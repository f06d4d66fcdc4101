// The framework's own GIF reader against the toolkit's: the same picture, pixel for pixel, for
// every GIF it reads, and the toolkit's reader for the ones it leaves alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/Classes.h"
#include "platform/GdiPlus.h"
#include "platform/testing/TestDriver.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"

namespace ka {
namespace {

using support::MakeGif;
using support::TGifSpec;

// The first mismatch of the two decodes, or "" when they agree.
std::string Difference(const test::TGifDecodes& D) {
  // The sizes must agree before the pixels are walked: the loop below runs to the length of
  // OwnPixels and uses the same index in ToolkitPixels.
  if (D.OwnWidth != D.ToolkitWidth || D.OwnHeight != D.ToolkitHeight)
    return "size " + std::to_string(D.OwnWidth) + "x" + std::to_string(D.OwnHeight) + " against " +
           std::to_string(D.ToolkitWidth) + "x" + std::to_string(D.ToolkitHeight);
  for (size_t i = 0; i < D.OwnPixels.size(); ++i)
    if (D.OwnPixels[i] != D.ToolkitPixels[i]) {
      char buf[96];
      // The flat index becomes a column and a row through the width: in a picture 37 wide, index
      // 80 is reported as (6, 2), since 80 = 2 * 37 + 6. Two numbers of eleven characters would
      // still give only 59 characters, so the buffer holds the text.
      std::snprintf(buf, sizeof buf, "pixel (%d, %d): %08x against %08x", int(i % size_t(D.OwnWidth)),
                    int(i / size_t(D.OwnWidth)), D.OwnPixels[i], D.ToolkitPixels[i]);
      return buf;
    }
  return "";
}

// The same seed gives the same bytes on every platform: the standard fixes what mt19937 returns,
// and a plain remainder is used where the results of a distribution would differ between
// libraries. AColours has to lie in 1 to 256, as zero would divide by zero and larger indices
// would be cut to a byte.
std::vector<uint8_t> Noise(size_t ACount, int AColours, unsigned ASeed) {
  std::mt19937 rng(ASeed);
  std::vector<uint8_t> px(ACount);
  for (uint8_t& p : px) p = uint8_t(rng() % unsigned(AColours));
  return px;
}

// Bands three pixels wide that move on by one index per row. With 4 colours, row 0 begins 0 0 0 1
// 1 1 2 2 2 3 3 3 0 and row 1 begins 1 1 1 2 2 2, so a lost or misplaced neighbouring row shows as
// a mismatch.
std::vector<uint8_t> Stripes(int W, int H, int AColours) {
  std::vector<uint8_t> px(size_t(W) * size_t(H));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) px[size_t(y) * size_t(W) + size_t(x)] = uint8_t((x / 3 + y) % AColours);
  return px;
}

// Up to 256 entries no two are alike, so a wrong index gives a wrong colour. Entry 2 is 0x405060 +
// 0x020406 = 0x425466; from entry 191 on the sum passes 24 bits and the mask drops the carry.
std::vector<uint32_t> Ramp(int ACount) {
  std::vector<uint32_t> t;
  for (int i = 0; i < ACount; ++i) t.push_back(uint32_t(i * 0x010203 + 0x405060) & 0xFFFFFF);
  return t;
}

// APixels holds palette indices, row by row. The global table gets AColours entries, so the
// default of 4 suits indices 0 to 3; a case that uses more colours has to pass their number.
TGifSpec GifOf(int W, int H, std::vector<uint8_t> APixels, int AColours = 4) {
  TGifSpec s;
  s.Width = W;
  s.Height = H;
  s.Global = Ramp(AColours);
  s.Pixels = std::move(APixels);
  return s;
}

// The spec is taken by value, so a change made for one case never reaches the shared one it
// started from.
template <typename F>
TGifSpec With(TGifSpec S, F AChange) {
  AChange(S);
  return S;
}

// Keeps the frame at the size the screen has now, for a change of the screen after it.
void Frame(TGifSpec& S) {
  // Has to run before the screen is changed. For 37 x 23 stripes, Frame and then Width += 5 gives
  // a 37-wide frame in a 42-wide screen; the other way round the frame would be 42 wide over
  // pixels laid out for 37.
  S.FrameWidth = S.Width;
  S.FrameHeight = S.Height;
}

struct TCase {
  const char* Name;
  TGifSpec Gif;
  bool Own;  // read by the framework's reader rather than left to the toolkit's
};

std::vector<TCase> Cases() {
  const TGifSpec stripes = GifOf(37, 23, Stripes(37, 23, 4));
  // Two of the cases below mark the limit for an offset frame: Left 5 + 37 columns ends exactly at
  // a screen width of 42 and is read, while Left 3 + 37 = 40 passes a width of 39 and is left
  // alone.
  std::vector<TCase> c = {
      {"one pixel", GifOf(1, 1, {2}), true},
      {"flat", GifOf(300, 200, std::vector<uint8_t>(60000, 1)), true},
      {"stripes", stripes, true},
      {"noise filling the code table, 256 colours", GifOf(200, 150, Noise(30000, 256, 1), 256), true},
      {"noise, 2 colours at code size 2", GifOf(301, 99, Noise(301 * 99, 2, 2), 2), true},
      {"noise, 16 colours, wide codes", With(GifOf(64, 64, Noise(4096, 16, 3), 16), [](TGifSpec& s) { s.MinCodeSize = 8; }), true},
      {"a clear code before every pixel", With(stripes, [](TGifSpec& s) { s.ClearEveryCode = true; }), true},
      {"transparent index", With(stripes, [](TGifSpec& s) { s.Transparent = 2; }), true},
      {"transparent index past the table", With(stripes, [](TGifSpec& s) { s.Transparent = 200; }), true},
      {"local table", With(stripes, [](TGifSpec& s) { s.Local = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456}; }), true},
      {"local table, no global", With(stripes, [](TGifSpec& s) { s.Local = s.Global; s.Global.clear(); }), true},
      {"no end code", With(stripes, [](TGifSpec& s) { s.NoEndCode = true; }), true},
      // What the toolkit's reader keeps of such a file depends on how much of the file follows.
      {"codes after the last pixel", With(stripes, [](TGifSpec& s) { s.ExtraCodes = {1, 2, 3}; }), false},
      {"a second frame", With(stripes, [](TGifSpec& s) { s.SecondFrame = true; }), true},
      {"interlaced and transparent", With(stripes, [](TGifSpec& s) { s.Interlaced = true; s.Transparent = 0; }), true},
      {"interlaced noise", With(GifOf(120, 77, Noise(120 * 77, 256, 4), 256), [](TGifSpec& s) { s.Interlaced = true; }), true},
      // Left to the toolkit's reader.
      {"no colour table", With(stripes, [](TGifSpec& s) { s.Global.clear(); }), false},
      {"index past the table", With(GifOf(5, 2, {0, 1, 2, 3, 6, 0, 1, 2, 3, 0}), [](TGifSpec& s) { s.MinCodeSize = 3; }), false},
      {"data cut short", With(stripes, [](TGifSpec& s) { s.KeepBytes = 40; }), false},
      {"end code before the last pixel", With(stripes, [](TGifSpec& s) { s.Pixels.resize(37 * 10); s.Height = 23; }), false},
      {"code past the table", With(GifOf(4, 4, std::vector<uint8_t>(16, 1)), [](TGifSpec& s) {
         // Four of the sixteen pixels remain, so the extra code comes while the frame is still
         // unfilled, unlike in the cases with codes after the last pixel.
         s.Pixels.resize(4);
         s.ExtraCodes = {30};
       }), false},
      {"frame offset in the screen", With(stripes, [](TGifSpec& s) { Frame(s); s.Width += 5; s.Height += 3; s.Left = 2; s.Top = 1; s.Background = 3; }), true},
      {"frame on the right and bottom edges", With(stripes, [](TGifSpec& s) { Frame(s); s.Width += 5; s.Height += 3; s.Left = 5; s.Top = 3; }), true},
      {"frame smaller than the screen, transparent", With(stripes, [](TGifSpec& s) { Frame(s); s.Width += 9; s.Transparent = 1; }), true},
      {"flat frame offset in the screen, runs over several rows", With(GifOf(30, 200, std::vector<uint8_t>(6000, 2)), [](TGifSpec& s) {
         Frame(s);
         // The 30 x 200 frame lies at (4, 3) in a 37 x 205 screen, with uncovered columns on both
         // sides. A run of the one colour that goes on past a row's end has to step over those
         // seven columns.
         s.Width += 7;
         s.Height += 5;
         s.Left = 4;
         s.Top = 3;
       }), true},
      {"frame only as wide as the screen, lower down", With(stripes, [](TGifSpec& s) { Frame(s); s.Height += 4; s.Top = 4; }), true},
      {"interlaced frame offset in the screen", With(GifOf(40, 30, Noise(1200, 4, 7)), [](TGifSpec& s) {
         s.Interlaced = true;
         Frame(s);
         // The frame covers columns 3 to 42 and rows 11 to 40, leaving a border on all four sides.
         // The first interlace pass, frame rows 0, 8, 16 and 24, belongs on screen rows 11, 19, 27
         // and 35.
         s.Width = 50;
         s.Height = 45;
         s.Left = 3;
         s.Top = 11;
       }), true},
      {"smaller frame, local table", With(stripes, [](TGifSpec& s) { Frame(s); s.Width += 2; s.Local = {0x111111, 0x222222, 0x333333, 0x444444}; }), false},
      {"smaller frame, background past the table", With(stripes, [](TGifSpec& s) { Frame(s); s.Height += 2; s.Background = 9; }), false},
      {"smaller frame, transparent index past the table", With(stripes, [](TGifSpec& s) { Frame(s); s.Height += 2; s.Transparent = 9; }), false},
      {"smaller frame, codes after its last pixel", With(stripes, [](TGifSpec& s) { Frame(s); s.Height += 2; s.ExtraCodes = {1, 2}; }), false},
      {"interlaced, codes after the last pixel", With(stripes, [](TGifSpec& s) { s.Interlaced = true; s.ExtraCodes = {1, 2}; }), false},
      {"frame reaching past the screen", With(stripes, [](TGifSpec& s) { Frame(s); s.Width += 2; s.Left = 3; }), false},
      {"frame larger than the screen", With(stripes, [](TGifSpec& s) { Frame(s); s.Width -= 9; s.Height -= 2; }), false},
      {"no screen size", With(stripes, [](TGifSpec& s) { s.Width = 0; s.Height = 0; s.FrameWidth = 37; s.FrameHeight = 23; }), false},
      {"a screen past the picture limit", With(GifOf(20000, 20000, std::vector<uint8_t>(4, 1)), [](TGifSpec& s) {
         // The frame is cut to 2 x 2 to match the four pixels given, so the large size is the
         // screen's alone.
         s.FrameWidth = 2;
         s.FrameHeight = 2;
       }), false},
  };
  // Every small interlaced height, as the passes skip rows of small frames differently (the
  // toolkit's reader loses a row at 3 and 4).
  for (int h = 1; h <= 17; ++h) {
    // TCase keeps a bare pointer, so these strings have to outlive the call, hence static. All 18
    // places exist from the start, as growing the vector could move the strings and leave earlier
    // pointers dangling.
    static std::vector<std::string> names(18);
    names[size_t(h)] = "interlaced, " + std::to_string(h) + " rows";
    // Five rows arrive in the order 0, 4, 2, 1, 3; with four or fewer the second pass, which
    // starts at row 4, has no rows.
    c.push_back({names[size_t(h)].c_str(), With(GifOf(7, h, Noise(size_t(7 * h), 4, unsigned(h))), [](TGifSpec& s) { s.Interlaced = true; }), h != 3 && h != 4});
  }
  return c;
}

TEST(GifReader, GivesTheToolkitsPixelsOrLeavesTheFileToIt) {
  test::EnsureApplication();
  for (const TCase& k : Cases()) {
    SCOPED_TRACE(k.Name);
    const test::TGifDecodes d = test::DecodeGifBothWays(MakeGif(k.Gif));
    // Checked in both directions: a reader that begins to accept a file marked false fails here,
    // just as one that refuses a file marked true.
    EXPECT_EQ(d.Own, k.Own);
    if (d.Own) {
      EXPECT_EQ(Difference(d), "");
    }
  }
}

TEST(GifReader, CorpusFilesGiveTheToolkitsPixels) {
  const std::filesystem::path dir = support::CorpusDir() / "gif";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  test::EnsureApplication();
  int own = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(e.path().filename().string());
    std::ifstream f(e.path(), std::ios::binary);
    // The stream buffer is read byte by byte without formatting; istream_iterator would skip bytes
    // that look like white space.
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    const test::TGifDecodes d = test::DecodeGifBothWays(bytes);
    if (!d.Own) continue;
    ++own;
    EXPECT_EQ(Difference(d), "");
  }
  // How many files are taken depends on the corpus, so the number goes to the test report and the
  // console and is not asserted.
  RecordProperty("read by the framework", own);
  std::printf("%d of the corpus GIFs read by the framework's reader\n", own);
}

// Through the load path: the framework's reader's picture is what the bitmap holds.
TEST(GifReader, LoadedPictureIsTheToolkitsPicture) {
  test::EnsureApplication();
  const support::TBytes file = MakeGif(With(GifOf(50, 40, Noise(2000, 4, 9)), [](TGifSpec& s) { s.Transparent = 3; }));
  const test::TGifDecodes d = test::DecodeGifBothWays(file);
  // Without this the comparison below could pass with the toolkit's reader on both sides.
  ASSERT_TRUE(d.Own);
  // The order of these three matters: locals are destroyed in reverse, so the bitmap goes before
  // the adapter it was built on, and the adapter before its stream.
  TBytesStream s(file);
  TStreamAdapter a(&s, soReference);
  TGPBitmap b(&a);
  ASSERT_EQ(b.GetLastStatus(), Ok);
  const support::TPicture p = support::Pixels(b);
  // The pixel lists alone would not tell 50 x 40 from 40 x 50, as both hold 2000 values.
  ASSERT_EQ(p.W, d.ToolkitWidth);
  ASSERT_EQ(p.H, d.ToolkitHeight);
  EXPECT_EQ(p.Px, d.ToolkitPixels);
}

}  // namespace
}  // namespace ka
