// A window's paint takes shorter ways than a draw into a bitmap: an opaque picture is read as RGB32
// from its own bytes, a picture shown at a third of its size or less is copied from a reduced level
// made once, and outlines and pictures are drawn only where the repaint reaches. Each must show
// what the general path draws, whole and in partial repaints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/GdiPlus.h"
#include "platform/testing/TestDriver.h"
#include "tests/support/pictures.h"

namespace ka {
namespace {

using support::TPicture;

constexpr int kHostW = 700, kHostH = 520;
constexpr int kPicW = 640, kPicH = 480;  // above the size a translucent picture gets a copy for

// Noise, so that any sample taken from another pixel shows. ATranslucent: every alpha value.
TPicture Noise(uint32_t ASeed, bool ATranslucent) {
  TPicture p(kPicW, kPicH);
  uint32_t s = ASeed;
  for (uint32_t& px : p.Px) {
    s = s * 1664525u + 1013904223u;
    px = (ATranslucent ? (s >> 3) << 24 : 0xFF000000u) | (s >> 8 & 0xFFFFFFu);
  }
  return p;
}

void Write(TGPBitmap& ABitmap, const TPicture& APicture) {
  TBitmapData d;
  ASSERT_EQ(ABitmap.LockBits(TGPRect(0, 0, APicture.W, APicture.H), ImageLockModeWrite, PixelFormat32bppARGB, d), Ok);
  for (int y = 0; y < APicture.H; ++y)
    std::memcpy(static_cast<uint8_t*>(d.Scan0) + std::ptrdiff_t(y) * d.Stride, &APicture.Px[size_t(y) * APicture.W],
                size_t(APicture.W) * 4);
  ABitmap.UnlockBits(d);
}

// Black throughout, and the window's background too, so that what the picture leaves shows alike.
class TBlackHost : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  void Paint() override {
    Canvas()->Brush().SetColor(clBlack);
    Canvas()->FillRect(ClientRect());
  }
};

// Draws a picture as the image element does, and a dotted outline when asked.
class TPictureControl : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;
  TGPBitmap* Picture = nullptr;
  TGPRect Dest;
  bool Smooth = true;
  bool Outline = false;
  TColor OutlineColor = clBlack;
  void Paint() override {
    if (Picture) {
      TGPGraphics g(Canvas()->Handle());
      TGPImageAttributes attrs;
      if (Smooth)
        attrs.SetWrapMode(WrapModeTileFlipXY, 0xFF000000, false);
      else
        g.SetInterpolationMode(InterpolationModeNearestNeighbor);
      g.SetPixelOffsetMode(PixelOffsetModeHalf);
      g.DrawImage(Picture, Dest, 0, 0, int(Picture->GetWidth()), int(Picture->GetHeight()), UnitPixel,
                  Smooth ? &attrs : nullptr);
    }
    if (Outline) {
      Canvas()->Brush().SetStyle(bsClear);
      Canvas()->Pen().SetStyle(psDot);
      Canvas()->Pen().SetWidth(1);
      Canvas()->Pen().SetColor(OutlineColor);
      Canvas()->Rectangle(ClientRect());
    }
  }
};

class WindowDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureApplication();
    Form = new TForm(nullptr);
    Form->SetClientWidth(kHostW);
    Form->SetClientHeight(kHostH);
    Host = new TBlackHost(Form);
    Host->SetParent(Form);
    Host->SetBounds(0, 0, kHostW, kHostH);
    Control = new TPictureControl(Form);
    Control->SetParent(Host);
    Control->SetBounds(0, 0, kHostW, kHostH);
    Form->Show();
    test::ProcessPending();
  }
  void TearDown() override { delete Form; }

  // What the general path draws: the picture into an opaque black bitmap of the host's size.
  TPicture General(TGPBitmap& APicture, const TGPRect& ADest, bool ASmooth) {
    TGPBitmap target(kHostW, kHostH);
    Write(target, TPicture(kHostW, kHostH, 0xFF000000u));
    EXPECT_EQ(support::DrawAsElement(target, APicture, ADest, ASmooth), Ok);
    return support::Pixels(target);
  }

  TForm* Form = nullptr;
  TBlackHost* Host = nullptr;
  TPictureControl* Control = nullptr;
};

// The largest difference of one channel inside ARect, and how many pixels differ.
struct TDiff {
  int Worst = 0;
  int Count = 0;
};
TDiff Compare(const TPicture& AShown, const TPicture& AWanted, const TRect& ARect) {
  TDiff d;
  for (int y = ARect.Top; y < ARect.Bottom; ++y)
    for (int x = ARect.Left; x < ARect.Right; ++x) {
      const uint32_t a = AShown.At(x, y) | 0xFF000000u, b = AWanted.At(x, y) | 0xFF000000u;
      int w = 0;
      for (int c = 0; c < 24; c += 8) w = std::max(w, std::abs(int(a >> c & 0xFF) - int(b >> c & 0xFF)));
      d.Worst = std::max(d.Worst, w);
      if (w) ++d.Count;
    }
  return d;
}

struct TDrawCase {
  const char* Name;
  TGPRect Dest;
  bool Smooth;
  bool Translucent;
  // Smoothing rounds its weights, differently onto a window than into a bitmap: by up to 3 levels
  // before any of the shorter ways existed.
  int Tolerance;
};

// 640 x 480 shown at 1:1, enlarged (smoothed, and to whole multiples without smoothing), and
// reduced: 160 x 120 is a quarter, 213 x 160 a third.
const TDrawCase kDrawCases[] = {
    {"one_to_one", TGPRect(20, 10, kPicW, kPicH), true, false, 0},
    {"one_to_one_unsmoothed_mirrored", TGPRect(20 + kPicW, 10, -kPicW, kPicH), false, false, 0},
    {"one_to_one_translucent", TGPRect(20, 10, kPicW, kPicH), true, true, 1},
    {"enlarged_smoothed", TGPRect(-100, -50, kPicW * 3 / 2, kPicH * 3 / 2), true, false, 3},
    {"enlarged_15_times", TGPRect(-3000, -2000, kPicW * 15, kPicH * 15), false, false, 0},
    {"enlarged_twice_odd_offset", TGPRect(-37, -11, kPicW * 2, kPicH * 2), false, false, 0},
    {"enlarged_3_by_4_mirrored", TGPRect(600, -5, -kPicW * 3, kPicH * 4), false, false, 0},
    {"enlarged_3_times_translucent", TGPRect(-5, -7, kPicW * 3, kPicH * 3), false, true, 1},
    {"half_unsmoothed", TGPRect(30, 40, kPicW / 2, kPicH / 2), false, false, 0},
    {"quarter_unsmoothed", TGPRect(30, 40, kPicW / 4, kPicH / 4), false, false, 0},
    {"quarter_smoothed", TGPRect(30, 40, kPicW / 4, kPicH / 4), true, false, 3},
    {"quarter_mirrored_both", TGPRect(30 + kPicW / 4, 40 + kPicH / 4, -kPicW / 4, -kPicH / 4), false, false, 0},
    {"quarter_translucent", TGPRect(30, 40, kPicW / 4, kPicH / 4), false, true, 1},
    {"quarter_translucent_smoothed", TGPRect(30, 40, kPicW / 4, kPicH / 4), true, true, 3},
    {"third_unsmoothed", TGPRect(7, 3, 213, 160), false, false, 0},
    {"fifth_unsmoothed_partly_outside", TGPRect(-50, 400, kPicW / 5, kPicH / 5), false, false, 0},
};

class WindowDrawCases : public WindowDraw, public ::testing::WithParamInterface<TDrawCase> {};

TEST_P(WindowDrawCases, ShowsWhatTheGeneralPathDraws) {
  const TDrawCase& c = GetParam();
  std::unique_ptr<TGPBitmap> picture = support::ToGPBitmap(Noise(7, c.Translucent));
  Control->Picture = picture.get();
  Control->Dest = c.Dest;
  Control->Smooth = c.Smooth;
  const TPicture wanted = General(*picture, c.Dest, c.Smooth);
  // Three times: later paints read what the first ones left (the opacity found, the level made at
  // the second).
  for (int round = 0; round < 3; ++round) {
    std::unique_ptr<TGPBitmap> shown = test::Render(Host);
    ASSERT_TRUE(shown);
    const TDiff d = Compare(support::Pixels(*shown), wanted, TRect(0, 0, kHostW, kHostH));
    EXPECT_LE(d.Worst, c.Tolerance) << d.Count << " pixels differ, round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, WindowDrawCases, ::testing::ValuesIn(kDrawCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// A large opaque picture at 1:1 is copied into the surface in bands side by side: on a control
// that lies off its host's origin it shows what the general path draws; a partial repaint of the
// shown window (cut to the smaller screen) shows the new picture there and leaves the rest.
TEST(WindowDrawLarge, OneToOneCopyLandsWhereTheGeneralPathDraws) {
  test::EnsureApplication();
  constexpr int kW = 1300, kH = 1000, kOffX = 11, kOffY = 9;
  auto noise = [](uint32_t ASeed) {
    TPicture p(kW - 40, kH - 30);
    uint32_t s = ASeed;
    for (uint32_t& px : p.Px) {
      s = s * 1664525u + 1013904223u;
      px = 0xFF000000u | (s >> 8 & 0xFFFFFFu);
    }
    return p;
  };
  std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
  form->SetClientWidth(kW);
  form->SetClientHeight(kH);
  auto* host = new TBlackHost(form.get());
  host->SetParent(form.get());
  host->SetBounds(0, 0, kW, kH);
  auto* control = new TPictureControl(form.get());
  control->SetParent(host);
  control->SetBounds(kOffX, kOffY, kW - kOffX, kH - kOffY);
  form->Show();
  test::ProcessPending();
  std::unique_ptr<TGPBitmap> picture = support::ToGPBitmap(noise(3));
  control->Picture = picture.get();
  control->Dest = TGPRect(-7, 5, kW - 40, kH - 30);
  // The general path's picture, placed as the control lies in the host.
  auto general = [&](int AX, int AY, int AW, int AH) {
    TGPBitmap target(AW, AH);
    Write(target, TPicture(AW, AH, 0xFF000000u));
    const TGPRect d(control->Dest.X + AX, control->Dest.Y + AY, control->Dest.Width, control->Dest.Height);
    EXPECT_EQ(support::DrawAsElement(target, *picture, d, true), Ok);
    return support::Pixels(target);
  };
  // The control cuts off the picture's left columns.
  const TRect inControl(kOffX, kOffY, kW, kH);
  for (int round = 0; round < 2; ++round) {
    std::unique_ptr<TGPBitmap> rendered = test::Render(host);
    ASSERT_TRUE(rendered);
    const TPicture px = support::Pixels(*rendered);
    ASSERT_EQ(px.W, kW);
    ASSERT_EQ(px.H, kH);
    EXPECT_EQ(Compare(px, general(kOffX, kOffY, kW, kH), inControl).Count, 0) << "round " << round;
  }

  test::PaintNow(host, TRect(0, 0, kW, kH));
  std::unique_ptr<TGPBitmap> old = test::Shown(host);
  ASSERT_TRUE(old);
  const TPicture before = support::Pixels(*old);
  Write(*picture, noise(8));
  const TRect part(100, 80, 700, 500);
  test::PaintNow(host, part);
  std::unique_ptr<TGPBitmap> now = test::Shown(host);
  ASSERT_TRUE(now);
  const TPicture px = support::Pixels(*now);
  ASSERT_GE(px.W, part.Right);
  ASSERT_GE(px.H, part.Bottom);
  EXPECT_EQ(Compare(px, general(kOffX, kOffY, px.W, px.H), part).Count, 0);
  EXPECT_EQ(Compare(px, before, TRect(0, 0, px.W, part.Top)).Count, 0);
  EXPECT_EQ(Compare(px, before, TRect(0, part.Top, part.Left, part.Bottom)).Count, 0);
}

// A changed picture is shown anew, also by a repaint of a part of the window: its reduced level
// and its opacity are found again, and the part shows what a whole draw shows there.
TEST_F(WindowDraw, ChangedPictureShowsInAPartialRepaintAtAReducedScale) {
  std::unique_ptr<TGPBitmap> picture = support::ToGPBitmap(Noise(7, false));
  Control->Picture = picture.get();
  Control->Dest = TGPRect(30, 40, kPicW / 4, kPicH / 4);
  Control->Smooth = false;
  // The second paint makes the level.
  for (int i = 0; i < 2; ++i) test::PaintNow(Host, TRect(0, 0, kHostW, kHostH));
  const TPicture before = General(*picture, Control->Dest, false);

  // Partly transparent now: the picture is no longer opaque either.
  const TPicture changed = Noise(99, true);
  Write(*picture, changed);
  const TRect part(50, 60, 50 + 41, 60 + 37);
  test::PaintNow(Host, part);
  std::unique_ptr<TGPBitmap> shown = test::Shown(Host);
  ASSERT_TRUE(shown);
  const TPicture px = support::Pixels(*shown);
  const TPicture after = General(*picture, Control->Dest, false);
  const TDiff inside = Compare(px, after, part);
  EXPECT_LE(inside.Worst, 1) << inside.Count << " pixels of the repainted part differ";
  // Outside it the old picture stays.
  EXPECT_EQ(Compare(px, before, TRect(30, 40, 50, 60)).Count, 0);
}

// A dotted outline far larger than the window, repainted in small parts, puts its dots where a
// whole paint puts them: the dots drawn for the part follow the same pattern.
TEST_F(WindowDraw, DottedOutlineRepaintedInPartsMatchesAWholePaint) {
  Control->SetBounds(3, 5, 5000, 4000);
  Control->Outline = true;
  test::PaintNow(Host, TRect(0, 0, kHostW, kHostH));
  Control->OutlineColor = clRed;
  const TRect parts[] = {TRect(0, 0, 64, 64), TRect(101, 2, 101 + 17, 2 + 9), TRect(1, 333, 1 + 6, 333 + 21),
                         TRect(650, 0, 700, 30)};
  for (const TRect& r : parts) test::PaintNow(Host, r);
  std::unique_ptr<TGPBitmap> shown = test::Shown(Host);
  std::unique_ptr<TGPBitmap> whole = test::Render(Host);
  ASSERT_TRUE(shown && whole);
  const TPicture px = support::Pixels(*shown), all = support::Pixels(*whole);
  int red = 0;
  for (const TRect& r : parts) {
    EXPECT_EQ(Compare(px, all, r).Count, 0) << "part at " << r.Left << ", " << r.Top;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) red += (px.At(x, y) & 0xFFFFFFu) == 0xFF0000u;
  }
  EXPECT_GT(red, 0) << "no dot was repainted";
}

}  // namespace
}  // namespace ka
