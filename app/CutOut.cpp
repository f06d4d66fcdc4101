#include "app/CutOut.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace ka {

static_assert(std::endian::native == std::endian::little);

namespace {

constexpr int kSearchRadius = 3;  // where an edge pixel looks for the foreground it mixes with
// How far into what the region does not reach an edge may still be a mix with the background.
constexpr int kRimWidth = 2;
// How far (beyond the tolerance) a colour may lie off the line from the background to the
// foreground and still be taken for a mix of the two.
constexpr int kMixSlack = 16;

inline int Ch(uint32_t C, int AShift) { return int((C >> AShift) & 0xFF); }

// sqrt(s) rounded, for every s below 255^2; s beyond is 255.
const std::array<uint8_t, 65025>& SqrtTable() {
  static const std::array<uint8_t, 65025> table = [] {
    std::array<uint8_t, 65025> t{};
    for (int s = 0; s < 65025; ++s) t[s] = uint8_t(std::min(255, int(std::lround(std::sqrt(double(s))))));
    return t;
  }();
  return table;
}

void Distances(const TPixelView& APixels, ARGB ABackground, TCutDistance AKind, std::vector<uint8_t>& AOut) {
  const int w = APixels.Width;
  const int br = Ch(ABackground, 16), bg = Ch(ABackground, 8), bb = Ch(ABackground, 0), ba = Ch(ABackground, 24);
  const uint8_t* sq = SqrtTable().data();
  for (int y = 0; y < APixels.Height; ++y) {
    const uint32_t* row = APixels.Row(y);
    uint8_t* out = AOut.data() + size_t(y) * w;
    if (AKind == TCutDistance::MaxChannel) {
      for (int x = 0; x < w; ++x) {
        const uint32_t c = row[x];
        const int dr = std::abs(Ch(c, 16) - br), dg = std::abs(Ch(c, 8) - bg), db = std::abs(Ch(c, 0) - bb);
        const int da = std::abs(Ch(c, 24) - ba);
        out[x] = uint8_t(std::max(std::max(dr, dg), std::max(db, da)));
      }
    } else {
      for (int x = 0; x < w; ++x) {
        const uint32_t c = row[x];
        const int dr = Ch(c, 16) - br, dg = Ch(c, 8) - bg, db = Ch(c, 0) - bb;
        const int da = std::abs(Ch(c, 24) - ba);
        const int s = dr * dr + dg * dg + db * db;
        const int d = s >= 65025 ? 255 : sq[s];
        out[x] = uint8_t(std::max(d, da));
      }
    }
  }
}

// Marks (1) every pixel with a distance up to APassMax that is connected to the picture's border
// through such pixels (four neighbours). Span by span, so each pixel is looked at a few times.
void FloodFromBorder(const std::vector<uint8_t>& ADist, int W, int H, uint8_t APassMax, std::vector<uint8_t>& AReach) {
  std::vector<int64_t> stack;
  auto pass = [&](int64_t i) { return ADist[size_t(i)] <= APassMax && !AReach[size_t(i)]; };
  auto seed = [&](int x, int y) {
    const int64_t i = int64_t(y) * W + x;
    if (pass(i)) stack.push_back(i);
  };
  for (int x = 0; x < W; ++x) {
    seed(x, 0);
    seed(x, H - 1);
  }
  for (int y = 0; y < H; ++y) {
    seed(0, y);
    seed(W - 1, y);
  }
  while (!stack.empty()) {
    const int64_t i = stack.back();
    stack.pop_back();
    if (!pass(i)) continue;
    const int y = int(i / W);
    const int64_t rowStart = int64_t(y) * W;
    int x0 = int(i - rowStart), x1 = x0;
    while (x0 > 0 && pass(rowStart + x0 - 1)) --x0;
    while (x1 < W - 1 && pass(rowStart + x1 + 1)) ++x1;
    std::memset(AReach.data() + rowStart + x0, 1, size_t(x1 - x0 + 1));
    for (int ny : {y - 1, y + 1}) {
      if (ny < 0 || ny >= H) continue;
      const int64_t nrow = int64_t(ny) * W;
      bool inRun = false;
      for (int x = x0; x <= x1; ++x) {
        const bool p = pass(nrow + x);
        if (p && !inRun) stack.push_back(nrow + x);
        inRun = p;
      }
    }
  }
}

// Marks (2) the pixels not marked yet that lie within kRimWidth of a marked (1) one: the rim of
// the foreground, whose pixels may still be part background.
void MarkRim(std::vector<uint8_t>& AReach, int W, int H) {
  std::vector<uint8_t> near(AReach.size(), 0);
  for (int y = 0; y < H; ++y) {
    const uint8_t* r = AReach.data() + size_t(y) * W;
    uint8_t* o = near.data() + size_t(y) * W;
    for (int x = 0; x < W; ++x)
      if (r[x] == 1)
        for (int k = std::max(0, x - kRimWidth); k <= std::min(W - 1, x + kRimWidth); ++k) o[k] = 1;
  }
  for (int y = 0; y < H; ++y) {
    uint8_t* r = AReach.data() + size_t(y) * W;
    for (int yy = std::max(0, y - kRimWidth); yy <= std::min(H - 1, y + kRimWidth); ++yy) {
      const uint8_t* o = near.data() + size_t(yy) * W;
      for (int x = 0; x < W; ++x) r[x] = r[x] == 0 && o[x] ? 2 : r[x];
    }
  }
}

struct TPartial {
  double Alpha;   // the kept share, 0..1, of the pixel's own alpha
  uint32_t Colour;  // the foreground colour with the background taken out, opaque
};

}  // namespace

TCutThresholds CutThresholds(int ATolerance) {
  const int t = std::clamp(ATolerance, 0, 100);
  TCutThresholds r;
  r.Low = (t * 128 + 50) / 100;
  // The soft ramp widens with the tolerance; a tolerance of 0 has none.
  r.High = t == 0 ? 0 : std::min(255, r.Low + 16 + 2 * r.Low);
  return r;
}

void CutOutPixels(const TPixelView& APixels, ARGB ABackground, const TCutOutOptions& AOptions, ARGB ANewColor) {
  const int w = APixels.Width, h = APixels.Height;
  if (w <= 0 || h <= 0 || !APixels.Scan0) return;
  const TCutThresholds th = CutThresholds(AOptions.Tolerance);
  // Soft edges un-mix against an opaque background; over a transparent one (a picture cut out
  // already) its half-covered pixels stay as they are.
  const bool soft = AOptions.Edges == TCutEdges::Soft && th.High > th.Low && (ABackground >> 24) == 255;
  const uint8_t passMax = uint8_t(soft ? std::max(th.Low, th.High - 1) : th.Low);
  const bool overColour = (ANewColor >> 24) != 0;

  // At tolerance 0 with hard edges only exact matches change: the plain replacement, in one pass.
  if (!soft && th.Low == 0 && AOptions.Region == TCutRegion::Everywhere) {
    for (int y = 0; y < h; ++y) {
      uint32_t* row = APixels.Row(y);
      for (int x = 0; x < w; ++x) row[x] = row[x] == ABackground ? ANewColor : row[x];
    }
    return;
  }

  const size_t n = size_t(w) * size_t(h);
  std::vector<uint8_t> dist(n);
  Distances(APixels, ABackground, AOptions.Distance, dist);
  std::vector<uint8_t> reach(n, 0);
  if (AOptions.Region == TCutRegion::Touching)
    FloodFromBorder(dist, w, h, passMax, reach);
  else
    for (size_t i = 0; i < n; ++i) reach[i] = dist[i] <= passMax;
  if (soft) MarkRim(reach, w, h);

  const int br = Ch(ABackground, 16), bgc = Ch(ABackground, 8), bb = Ch(ABackground, 0);
  const bool unmix = Ch(ABackground, 24) == 255;
  const int nr = Ch(ANewColor, 16), ng = Ch(ANewColor, 8), nb = Ch(ANewColor, 0);
  const double ramp = double(th.High - th.Low);

  auto partial = [&](int x, int y, uint32_t c, int d, bool AOnRim) -> TPartial {
    double t = std::min(1.0, (d - th.Low) / ramp);
    if (AOptions.Ramp == TCutRamp::Smooth) t = t * t * (3 - 2 * t);
    // With no foreground nearby (glass, shadow, smoke): the least alpha that explains the colour
    // as a mix with the background, as colour-to-alpha does, faded in over the ramp so that
    // noise near the background goes.
    double alpha = t;
    if (unmix) {
      double least = 0;
      for (auto [chan, back] : {std::pair{Ch(c, 16), br}, std::pair{Ch(c, 8), bgc}, std::pair{Ch(c, 0), bb}}) {
        if (chan > back) least = std::max(least, double(chan - back) / (255 - back));
        if (chan < back) least = std::max(least, double(back - chan) / back);
      }
      alpha = t * least;
    }
    // The foreground this pixel is a mix of: the most distinct pixel nearby, when it is clearly
    // foreground. The pixel's alpha is then its share along the line from the background to it.
    int best = -1;
    uint32_t fg = 0;
    for (int yy = std::max(0, y - kSearchRadius); yy <= std::min(h - 1, y + kSearchRadius); ++yy) {
      const uint8_t* drow = dist.data() + size_t(yy) * w;
      const uint32_t* prow = APixels.Row(yy);
      for (int xx = std::max(0, x - kSearchRadius); xx <= std::min(w - 1, x + kSearchRadius); ++xx)
        if (drow[xx] > best) {
          best = drow[xx];
          fg = prow[xx];
        }
    }
    if (unmix && best >= th.High && Ch(fg, 24) == 255) {
      const int vr = Ch(fg, 16) - br, vg = Ch(fg, 8) - bgc, vb = Ch(fg, 0) - bb;
      const int len2 = vr * vr + vg * vg + vb * vb;
      if (len2 > 0) {
        const int er = Ch(c, 16) - br, eg = Ch(c, 8) - bgc, eb = Ch(c, 0) - bb;
        const double share = std::clamp(double(er * vr + eg * vg + eb * vb) / len2, 0.0, 1.0);
        // Only a colour on the way from the background to that foreground is a mix of the two;
        // another one (a detail of another colour beside it) is left as it is.
        const double rr = er - share * vr, rg = eg - share * vg, rb = eb - share * vb;
        const double off = double(th.Low + kMixSlack);
        if (rr * rr + rg * rg + rb * rb <= off * off) alpha = share;
        else if (AOnRim) alpha = 1;
      }
    }
    uint32_t colour = c | 0xFF000000u;
    if (unmix && alpha > 0) {
      auto un = [&](int AChan, int ABack) {
        return uint32_t(std::clamp(int(std::lround(ABack + (AChan - ABack) / alpha)), 0, 255));
      };
      colour = 0xFF000000u | un(Ch(c, 16), br) << 16 | un(Ch(c, 8), bgc) << 8 | un(Ch(c, 0), bb);
    }
    return {alpha, colour};
  };

  // What a pixel becomes, given its kept share and foreground colour.
  auto result = [&](uint32_t c, const TPartial& p) -> uint32_t {
    const int a = int(std::lround(p.Alpha * Ch(c, 24)));
    if (a <= 0) return ANewColor;
    if (!overColour) return (p.Colour & 0x00FFFFFFu) | uint32_t(a) << 24;
    const double k = a / 255.0;
    auto mix = [&](int AFore, int ANew) { return uint32_t(std::lround(AFore * k + ANew * (1 - k))); };
    return 0xFF000000u | mix(Ch(p.Colour, 16), nr) << 16 | mix(Ch(p.Colour, 8), ng) << 8 | mix(Ch(p.Colour, 0), nb);
  };

  // Rim pixels may be the foreground another rim pixel is un-mixed against: they are written
  // once every pixel has been looked at. Everything else a pixel looks at is never written.
  std::vector<std::pair<uint32_t*, uint32_t>> rim;
  for (int y = 0; y < h; ++y) {
    uint32_t* row = APixels.Row(y);
    const uint8_t* drow = dist.data() + size_t(y) * w;
    const uint8_t* rrow = reach.data() + size_t(y) * w;
    for (int x = 0; x < w; ++x) {
      const int d = drow[x];
      if (!rrow[x]) continue;
      if (d <= th.Low && rrow[x] == 1) {
        row[x] = ANewColor;
        continue;
      }
      const uint32_t c = row[x];
      const TPartial p = partial(x, y, c, d, rrow[x] == 2);
      if (rrow[x] == 2) {
        if (p.Alpha < 1) rim.emplace_back(row + x, result(c, p));
      } else {
        row[x] = result(c, p);
      }
    }
  }
  for (auto [pixel, value] : rim) *pixel = value;
}

bool CutOut(TGPBitmap& ABitmap, ARGB ABackground, const TCutOutOptions& AOptions, ARGB ANewColor) {
  const int w = int(ABitmap.GetWidth()), h = int(ABitmap.GetHeight());
  TBitmapData data;
  if (ABitmap.LockBits(TGPRect(0, 0, w, h), ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB, data) != Ok)
    return false;
  CutOutPixels(TPixelView{static_cast<uint8_t*>(data.Scan0), w, h, data.Stride}, ABackground, AOptions, ANewColor);
  ABitmap.UnlockBits(data);
  return true;
}

ARGB CutBackground(TGPBitmap& ABitmap) {
  const int h = int(ABitmap.GetHeight());
  ARGB c = 0;
  if (ABitmap.GetWidth() == 0 || h == 0) return 0;
  ABitmap.GetPixel(0, h - 1, c);
  return c;
}

namespace {

// A new bitmap of AWidth x AHeight filled row by row by AFill(source view, target row, y).
template <typename F>
std::unique_ptr<TGPBitmap> Derived(TGPBitmap& ASource, int AWidth, int AHeight, F AFill) {
  const int w = int(ASource.GetWidth()), h = int(ASource.GetHeight());
  if (w <= 0 || h <= 0 || AWidth <= 0 || AHeight <= 0) return nullptr;
  auto out = std::make_unique<TGPBitmap>(AWidth, AHeight, PixelFormat32bppARGB);
  if (out->GetLastStatus() != Ok || !out->Native()) return nullptr;
  TBitmapData src, dst;
  if (ASource.LockBits(TGPRect(0, 0, w, h), ImageLockModeRead, PixelFormat32bppARGB, src) != Ok) return nullptr;
  if (out->LockBits(TGPRect(0, 0, AWidth, AHeight), ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB,
                    dst) != Ok) {
    ASource.UnlockBits(src);
    return nullptr;
  }
  const TPixelView s{static_cast<uint8_t*>(src.Scan0), w, h, src.Stride};
  const TPixelView d{static_cast<uint8_t*>(dst.Scan0), AWidth, AHeight, dst.Stride};
  for (int y = 0; y < AHeight; ++y) AFill(s, d.Row(y), y);
  out->UnlockBits(dst);
  ASource.UnlockBits(src);
  return out;
}

}  // namespace

std::unique_ptr<TGPBitmap> MirroredCopy(TGPBitmap& ABitmap, bool AHolz, bool AVert) {
  const int w = int(ABitmap.GetWidth()), h = int(ABitmap.GetHeight());
  return Derived(ABitmap, w, h, [&](const TPixelView& S, uint32_t* ARow, int Y) {
    const uint32_t* src = S.Row(AVert ? h - 1 - Y : Y);
    if (AHolz)
      std::reverse_copy(src, src + w, ARow);
    else
      std::memcpy(ARow, src, size_t(w) * 4);
  });
}

std::unique_ptr<TGPBitmap> ReducedCopy(TGPBitmap& ABitmap, int64_t AMaxPixels) {
  const int w = int(ABitmap.GetWidth()), h = int(ABitmap.GetHeight());
  if (int64_t(w) * h <= AMaxPixels) return MirroredCopy(ABitmap, false, false);
  // A whole factor keeps each target pixel the average of one block of source pixels.
  int f = 2;
  while (int64_t(w / f) * (h / f) > AMaxPixels) ++f;
  const int tw = std::max(1, w / f), th = std::max(1, h / f);
  return Derived(ABitmap, tw, th, [&](const TPixelView& S, uint32_t* ARow, int Y) {
    std::vector<uint32_t> sum(size_t(tw) * 4, 0);
    for (int sy = Y * f; sy < Y * f + f; ++sy) {
      const uint32_t* src = S.Row(sy);
      for (int x = 0; x < tw; ++x)
        for (int sx = x * f; sx < x * f + f; ++sx) {
          const uint32_t c = src[sx];
          // Weighted by alpha, so transparent pixels lend no colour.
          const uint32_t a = c >> 24;
          sum[4 * x + 0] += (c & 0xFF) * a;
          sum[4 * x + 1] += ((c >> 8) & 0xFF) * a;
          sum[4 * x + 2] += ((c >> 16) & 0xFF) * a;
          sum[4 * x + 3] += a;
        }
    }
    const uint32_t count = uint32_t(f) * f;
    for (int x = 0; x < tw; ++x) {
      const uint32_t a = sum[4 * x + 3];
      if (a == 0) {
        ARow[x] = 0;
        continue;
      }
      auto ch = [&](int I) { return (sum[4 * x + I] + a / 2) / a; };
      ARow[x] = ((a + count / 2) / count) << 24 | ch(2) << 16 | ch(1) << 8 | ch(0);
    }
  });
}

TRect OpaqueBounds(TGPBitmap& ABitmap) {
  const int w = int(ABitmap.GetWidth()), h = int(ABitmap.GetHeight());
  TBitmapData data;
  if (w <= 0 || h <= 0 || ABitmap.LockBits(TGPRect(0, 0, w, h), ImageLockModeRead, PixelFormat32bppARGB, data) != Ok)
    return TRect();
  const TPixelView v{static_cast<uint8_t*>(data.Scan0), w, h, data.Stride};
  int left = w, right = -1, top = -1, bottom = -1;
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = v.Row(y);
    int first = -1, last = -1;
    for (int x = 0; x < w; ++x)
      if (row[x] >> 24) {
        first = x;
        break;
      }
    if (first < 0) continue;
    for (int x = w - 1; x >= first; --x)
      if (row[x] >> 24) {
        last = x;
        break;
      }
    if (top < 0) top = y;
    bottom = y;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  ABitmap.UnlockBits(data);
  if (top < 0) return TRect();
  return TRect(left, top, right + 1, bottom + 1);
}

std::unique_ptr<TGPBitmap> CroppedCopy(TGPBitmap& ABitmap, const TRect& ARect) {
  const int w = int(ABitmap.GetWidth()), h = int(ABitmap.GetHeight());
  if (ARect.IsEmpty() || ARect.Left < 0 || ARect.Top < 0 || ARect.Right > w || ARect.Bottom > h) return nullptr;
  return Derived(ABitmap, ARect.Width(), ARect.Height(), [&](const TPixelView& S, uint32_t* ARow, int Y) {
    std::memcpy(ARow, S.Row(ARect.Top + Y) + ARect.Left, size_t(ARect.Width()) * 4);
  });
}

}  // namespace ka
