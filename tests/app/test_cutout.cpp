// The cut-out on pixels: the exact rule at tolerance 0, the two regions, soft edges with the
// background's tint taken out, translucent foregrounds, a picked colour, hard edges, noise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>

#include "app/CutOut.h"
#include "app/Unit1.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"

namespace ka {
namespace {

namespace fs = std::filesystem;
using support::TPicture;

// Runs the cut-out on small pictures built in memory and compares single pixels with values worked
// out by hand. The Cut helper is the way in for most tests: it works on a copy and takes the
// bottom left pixel as the background, so a test picture must have its background in that corner.
// The edge pictures mix known colours by known amounts, which lets the tests ask for those colours
// and amounts back. The corpus test instead checks the exact rule against the form's own colour
// replacement.
constexpr uint32_t kWhite = 0xFFFFFFFF;

struct TRgb {
  int R, G, B;
};
// Nothing is clamped: each part must be within 0 to 255, or it spills into the neighbouring
// channel.
uint32_t Argb(TRgb C, int A = 255) { return uint32_t(A) << 24 | uint32_t(C.R) << 16 | uint32_t(C.G) << 8 | uint32_t(C.B); }
// The shift picks the channel: 24 alpha, 16 red, 8 green, 0 blue.
int Chan(uint32_t C, int AShift) { return int((C >> AShift) & 0xFF); }
int Alpha(uint32_t C) { return Chan(C, 24); }

// Mix of a foreground over a background, coverage A (0..1), as an anti-aliased edge shows it.
uint32_t Mix(TRgb F, TRgb B, double A) {
  // Black over white at coverage 0.25 gives 0.75 x 255 = 191.25, rounded to 191.
  auto m = [&](int f, int b) { return int(std::lround(A * f + (1 - A) * b)); };
  return Argb({m(F.R, B.R), m(F.G, B.G), m(F.B, B.B)});
}

TPicture Cut(TPicture P, const TCutOutOptions& O, uint32_t ANew = 0) {
  // The view points into the copy's own pixels, so the cut-out changes P in place and the caller's
  // picture stays as it was. Rows follow each other without padding, hence 4 bytes times the
  // width.
  const TPixelView v{reinterpret_cast<uint8_t*>(P.Px.data()), P.W, P.H, ptrdiff_t(P.W) * 4};
  CutOutPixels(v, P.At(0, P.H - 1), O, ANew);
  return P;
}

TCutOutOptions Options(int T, TCutRegion R = TCutRegion::Touching, TCutEdges E = TCutEdges::Soft) {
  TCutOutOptions o;
  o.Tolerance = T;
  o.Region = R;
  o.Edges = E;
  return o;
}

// A solid block of F on B, 8 pixels wide from x = 2 + n, its sides blurred over n columns that
// rise through the given coverages (in increasing order) towards it.
TPicture EdgePicture(TRgb F, TRgb B, const std::vector<double>& ACoverages) {
  // The width is two margins of 2, two ramps of n and the block of 8. For n = 3 that is 18
  // columns: ramp 2 to 4, block 5 to 12, mirrored ramp 13 to 15.
  const int n = int(ACoverages.size());
  TPicture p(2 * n + 12, 9, Argb(B));
  for (int y = 2; y < 7; ++y) {
    for (int x = n + 2; x < n + 10; ++x) p.At(x, y) = Argb(F);
    for (int i = 0; i < n; ++i) {
      p.At(2 + i, y) = Mix(F, B, ACoverages[size_t(i)]);
      p.At(2 * n + 9 - i, y) = Mix(F, B, ACoverages[size_t(i)]);
    }
  }
  return p;
}

TEST(CutOutExact, Tolerance0HardEverywhereIsTheReplacementOnEveryCorpusPicture) {
  const fs::path root = support::CorpusDir();
  if (!fs::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
  TForm1 form(nullptr);
  int compared = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (ext != ".png" && ext != ".bmp" && ext != ".jpg" && ext != ".gif") continue;
    SCOPED_TRACE(entry.path().string());
    // Read as the load command reads it.
    TkaGPResizeImage reader(nullptr);
    // Corpus files that cannot be read are passed over: this test is about the cut-out, not the
    // reader.
    try {
      reader.LoadFromFile(entry.path().string());
    } catch (const std::exception&) {
      continue;
    }
    TGPBitmap* own = reader.SharedPicture()->Bitmap.get();
    if (!own || own->GetWidth() == 0 || own->GetHeight() == 0) continue;
    // Both ways change their bitmap in place, so each gets its own copy of the same pixels.
    std::unique_ptr<TGPBitmap> a = own->Clone(), b = own->Clone();
    ASSERT_TRUE(a && b);
    // Read before either copy is changed, and given to both, so that they look for the same
    // colour.
    const ARGB background = CutBackground(*a);
    ASSERT_TRUE(form.ChangeColor(a.get(), background, 0));
    ASSERT_TRUE(CutOut(*b, background, Options(0, TCutRegion::Everywhere, TCutEdges::Hard)));
    ASSERT_EQ(support::FirstDifference(support::Pixels(*b), support::Pixels(*a)), "");
    ++compared;
  }
  // Without this the test would pass even if every file had been skipped.
  EXPECT_GT(compared, 0);
}

TEST(CutOutExact, Tolerance0ChangesOnlyExactMatchesInEveryMode) {
  // Near-background pixels and alpha 0 pixels of another colour are no match.
  TPicture p(6, 4, kWhite);
  // One level of red away from white, which tolerance 0 must already keep. The next pixel has
  // white's colour but alpha 0, so alpha counts in the match too.
  p.At(1, 1) = 0xFFFEFFFF;
  p.At(2, 1) = 0x00FFFFFF;
  p.At(3, 1) = 0xFF000000;
  for (TCutRegion r : {TCutRegion::Touching, TCutRegion::Everywhere})
    for (TCutEdges e : {TCutEdges::Soft, TCutEdges::Hard}) {
      const TPicture out = Cut(p, Options(0, r, e));
      for (int i = 0; i < int(p.Px.size()); ++i)
        EXPECT_EQ(out.Px[size_t(i)], p.Px[size_t(i)] == kWhite ? 0u : p.Px[size_t(i)]) << i;
    }
}

// A black ring on white round an enclosed white hole.
TPicture RingPicture() {
  TPicture p(20, 20, kWhite);
  // The square covers 4 to 15 and its wall is 3 pixels thick, which leaves a hole from 7 to 12. No
  // path of white leads from the border into it.
  for (int y = 4; y < 16; ++y)
    for (int x = 4; x < 16; ++x) p.At(x, y) = (x < 7 || x > 12 || y < 7 || y > 12) ? 0xFF000000 : kWhite;
  return p;
}

TEST(CutOutRegion, TouchingKeepsEnclosedBackgroundEverywhereClearsIt) {
  struct TCase {
    TCutRegion Region;
    TCutEdges Edges;
    int Tolerance;
    bool HoleCleared;
  };
  const TPicture ring = RingPicture();
  for (const TCase& c : {TCase{TCutRegion::Touching, TCutEdges::Soft, 16, false},
                         TCase{TCutRegion::Touching, TCutEdges::Hard, 16, false},
                         TCase{TCutRegion::Touching, TCutEdges::Hard, 0, false},
                         TCase{TCutRegion::Everywhere, TCutEdges::Soft, 16, true},
                         TCase{TCutRegion::Everywhere, TCutEdges::Hard, 0, true}}) {
    SCOPED_TRACE(testing::Message() << int(c.Region) << " " << int(c.Edges) << " T " << c.Tolerance);
    const TPicture out = Cut(ring, Options(c.Tolerance, c.Region, c.Edges));
    EXPECT_EQ(out.At(0, 0), 0u);
    // A pixel inside the wall, which no mode may touch.
    EXPECT_EQ(out.At(5, 5), 0xFF000000u);
    EXPECT_EQ(out.At(10, 10), c.HoleCleared ? 0u : kWhite);
  }
}

TEST(CutOutSoft, UnmixingRecoversTheForegroundOnEdgePixels) {
  struct TCase {
    const char* Name;
    TRgb F, B;
  };
  const std::vector<double> coverages{0.25, 0.5, 0.75};
  for (const TCase& c : {TCase{"black on white", {0, 0, 0}, {255, 255, 255}},
                         TCase{"red on white", {220, 30, 40}, {255, 255, 255}},
                         TCase{"blue on green", {20, 60, 200}, {70, 160, 110}},
                         TCase{"pale on white", {205, 185, 160}, {250, 250, 250}}}) {
    SCOPED_TRACE(c.Name);
    const TPicture p = EdgePicture(c.F, c.B, coverages);
    const TPicture out = Cut(p, Options(kDefaultCutTolerance));
    const int n = int(coverages.size());
    for (int i = 0; i < n; ++i)
      for (int x : {2 + i, 2 * n + 9 - i}) {
        // Row 4 is the middle of the block's rows 2 to 6, away from its top and bottom. Both ramps
        // are read, so the result may not depend on the side.
        const uint32_t r = out.At(x, 4);
        SCOPED_TRACE(testing::Message() << "coverage " << coverages[size_t(i)] << " " << support::Hex(r));
        // Black on white at coverage 0.5 is seen as grey 128. It must come back as black with
        // alpha near 127.5, not as a half clear grey. The margin of 4 allows for rounding in the
        // mix and in its undoing.
        EXPECT_NEAR(Alpha(r), 255 * coverages[size_t(i)], 4);
        EXPECT_NEAR(Chan(r, 16), c.F.R, 4);
        EXPECT_NEAR(Chan(r, 8), c.F.G, 4);
        EXPECT_NEAR(Chan(r, 0), c.F.B, 4);
      }
    EXPECT_EQ(out.At(n + 5, 4), Argb(c.F));
    EXPECT_EQ(out.At(0, 0), 0u);
  }
}

TEST(CutOutSoft, PickedColourBlendsTheEdgesIntoIt) {
  const TRgb f{0, 0, 0}, b{255, 255, 255}, red{255, 0, 0};
  const TPicture p = EdgePicture(f, b, {0.25, 0.5, 0.75});
  const TPicture out = Cut(p, Options(kDefaultCutTolerance), Argb(red));
  EXPECT_EQ(out.At(0, 0), Argb(red));
  for (int i = 0; i < 3; ++i) {
    const double a = 0.25 * (i + 1);
    const uint32_t r = out.At(2 + i, 4);
    SCOPED_TRACE(support::Hex(r));
    EXPECT_EQ(Alpha(r), 255);
    // The black edge now lies over red instead of white: at coverage 0.25 the red channel is 0.75
    // x 255, about 191, while green and blue stay at 0.
    EXPECT_NEAR(Chan(r, 16), (1 - a) * 255, 4);
    EXPECT_NEAR(Chan(r, 8), 0, 4);  // no white left in it
    EXPECT_NEAR(Chan(r, 0), 0, 4);
  }
}

TEST(CutOutSoft, TranslucentForegroundKeepsPartialAlpha) {
  // A broad shadow, black over white, next to an opaque block; a denser one needs a higher
  // tolerance.
  struct TCase {
    double Density;
    int Tolerance;
  };
  for (const TCase& c : {TCase{0.25, kDefaultCutTolerance}, TCase{0.4, 30}}) {
    SCOPED_TRACE(testing::Message() << "density " << c.Density << " T " << c.Tolerance);
    TPicture p(40, 20, kWhite);
    // The shadow takes columns 5 to 19 and the opaque block the rest up to 34. Only 7 to 17 are
    // checked, clear of both ends of the shadow.
    for (int y = 5; y < 15; ++y)
      for (int x = 5; x < 35; ++x) p.At(x, y) = x < 20 ? Mix({0, 0, 0}, {255, 255, 255}, c.Density) : 0xFF203040u;
    const TPicture out = Cut(p, Options(c.Tolerance));
    for (int x = 7; x < 18; ++x) {
      const uint32_t r = out.At(x, 10);
      // Density 0.25 over white shows as grey 191 and ideally becomes black at alpha 64; density
      // 0.4 shows as 153 and becomes alpha 102. The limits are wide, as only full clearing and
      // full keeping are to be ruled out.
      EXPECT_GT(Alpha(r), 20) << support::Hex(r);
      EXPECT_LT(Alpha(r), 200) << support::Hex(r);
      // Darker than the mix it came from: the white is taken out.
      EXPECT_LT(Chan(r, 16), 120) << support::Hex(r);
    }
    EXPECT_EQ(out.At(25, 10), 0xFF203040u);
  }
}

TEST(CutOutHard, EveryPixelIsClearedOrKept) {
  const TPicture p = EdgePicture({20, 60, 200}, {255, 255, 255}, {0.05, 0.25, 0.5, 0.75});
  for (TCutRegion r : {TCutRegion::Touching, TCutRegion::Everywhere}) {
    const TPicture out = Cut(p, Options(30, r, TCutEdges::Hard));
    for (size_t i = 0; i < p.Px.size(); ++i) EXPECT_TRUE(out.Px[i] == 0 || out.Px[i] == p.Px[i]) << i;
    // At coverage 0.05 the pixel is (243, 245, 252), at most 12 levels from white in a channel.
    EXPECT_EQ(out.At(2, 4), 0u);  // the faintest edge is within the tolerance
  }
}

TEST(CutOutNoise, DefaultToleranceClearsAGrainyBackground) {
  // Paper with grain of a few levels; the sample corner is one grainy pixel.
  TPicture p(64, 48, 0);
  // A fixed seed gives the same grain on every run, so a failure can be repeated.
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> grain(-6, 6);
  for (uint32_t& c : p.Px) c = Argb({236 + grain(rng), 232 + grain(rng), 220 + grain(rng)});
  for (int y = 16; y < 32; ++y)
    for (int x = 16; x < 48; ++x) p.At(x, y) = 0xFF102030u;
  const TPicture out = Cut(p, Options(kDefaultCutTolerance));
  int left = 0;
  for (int y = 0; y < p.H; ++y)
    for (int x = 0; x < p.W; ++x)
      if ((x < 14 || x > 49 || y < 14 || y > 33) && Alpha(out.At(x, y)) > 16) ++left;
  EXPECT_EQ(left, 0);
  EXPECT_EQ(out.At(30, 24), 0xFF102030u);
  // The exact rule leaves nearly all of it.
  const TPicture exact = Cut(p, Options(0, TCutRegion::Everywhere, TCutEdges::Hard));
  // The picture has 3072 pixels, 512 of them in the block. Each channel has 13 possible levels, so
  // a grain pixel equals the sample only about once in 2197, and the limit of 1500 leaves plenty
  // of room.
  EXPECT_GT(std::count_if(exact.Px.begin(), exact.Px.end(), [](uint32_t c) { return Alpha(c) == 255; }), 1500);
}

TEST(CutOutPictures, MirrorReduceTrimHelpers) {
  TPicture p(4, 3, 0);
  // Each pixel gets its own number, row by row, so a misplaced one shows up.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) p.At(x, y) = 0xFF000000u | uint32_t(y * 4 + x);
  std::unique_ptr<TGPBitmap> b = support::ToGPBitmap(p);
  const TPicture both = support::Pixels(*MirroredCopy(*b, true, true));
  EXPECT_EQ(both.At(0, 0), p.At(3, 2));
  EXPECT_EQ(both.At(3, 0), p.At(0, 2));
  const TPicture reduced = support::Pixels(*ReducedCopy(*b, 4));
  EXPECT_EQ(reduced.W, 2);
  EXPECT_EQ(reduced.H, 1);
  // The first 2 x 2 block holds 0, 1, 4 and 5, a sum of 10. Adding 2 before dividing by 4 rounds
  // 2.5 up to 3.
  EXPECT_EQ(reduced.At(0, 0), 0xFF000000u | uint32_t((0 + 1 + 4 + 5 + 2) / 4));

  TPicture t(5, 4, 0x00FFFFFF);
  // White with alpha 0 is still empty: alpha decides, not colour.
  EXPECT_TRUE(OpaqueBounds(*support::ToGPBitmap(t)).IsEmpty());
  t.At(1, 2) = 0x01000000;
  t.At(3, 1) = 0xFF00FF00;
  // Even alpha 1 counts as content. The pixels span columns 1 to 3 and rows 1 to 2, and the right
  // and bottom of the rectangle lie one past them.
  EXPECT_EQ(OpaqueBounds(*support::ToGPBitmap(t)), Rect(1, 1, 4, 3));
}

}  // namespace
}  // namespace ka
