#include "app/CutOut.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "app/Bands.h"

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

// Pixel states while the region grows.
enum : uint8_t {
  kBlocked = 0,  // farther from the background than the region may pass
  kOpen = 1,     // near enough, not reached (yet)
  kReached = 2,  // in the region
  kRim = 3,      // blocked, but within kRimWidth of the region: maybe part background
};

// The distance of every pixel to the background, and its state: AOpen where the region may pass.
void Distances(const TPixelView& APixels, ARGB ABackground, TCutDistance AKind, uint8_t APassMax, uint8_t AOpen,
               uint8_t* ADist, uint8_t* AState) {
  const int w = APixels.Width;
  const uint8_t bb = uint8_t(ABackground), bg = uint8_t(ABackground >> 8), br = uint8_t(ABackground >> 16),
                ba = uint8_t(ABackground >> 24);
  const uint8_t* sq = SqrtTable().data();
  auto absd = [](uint8_t A, uint8_t B) { return uint8_t(A > B ? A - B : B - A); };
  for (int y = 0; y < APixels.Height; ++y) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(APixels.Row(y));
    uint8_t* out = ADist + size_t(y) * w;
    uint8_t* st = AState + size_t(y) * w;
    if (AKind == TCutDistance::MaxChannel) {
      // Byte arithmetic only, so that the loop vectorises.
      for (int x = 0; x < w; ++x) {
        const uint8_t d0 = absd(p[4 * x], bb), d1 = absd(p[4 * x + 1], bg), d2 = absd(p[4 * x + 2], br),
                      d3 = absd(p[4 * x + 3], ba);
        const uint8_t d = std::max(std::max(d0, d1), std::max(d2, d3));
        out[x] = d;
        st[x] = d <= APassMax ? AOpen : uint8_t(kBlocked);
      }
    } else {
      for (int x = 0; x < w; ++x) {
        const int dr = p[4 * x + 2] - br, dg = p[4 * x + 1] - bg, db = p[4 * x] - bb;
        const int s = dr * dr + dg * dg + db * db;
        const uint8_t d = std::max(uint8_t(s >= 65025 ? 255 : sq[s]), absd(p[4 * x + 3], ba));
        out[x] = d;
        st[x] = d <= APassMax ? AOpen : uint8_t(kBlocked);
      }
    }
  }
}

// Every open pixel connected to the picture's border through open pixels (four neighbours)
// becomes reached. Span by span, so each pixel is looked at a few times.
void FloodFromBorder(uint8_t* AState, int W, int H) {
  std::vector<int64_t> stack;
  auto seed = [&](int x, int y) {
    const int64_t i = int64_t(y) * W + x;
    if (AState[i] == kOpen) stack.push_back(i);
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
    if (AState[i] != kOpen) continue;
    const int y = int(i / W);
    uint8_t* row = AState + int64_t(y) * W;
    int x0 = int(i - int64_t(y) * W), x1 = x0;
    while (x0 > 0 && row[x0 - 1] == kOpen) --x0;
    while (x1 < W - 1 && row[x1 + 1] == kOpen) ++x1;
    std::memset(row + x0, kReached, size_t(x1 - x0 + 1));
    for (int ny : {y - 1, y + 1}) {
      if (ny < 0 || ny >= H) continue;
      const uint8_t* nrow = AState + int64_t(ny) * W;
      const int64_t base = int64_t(ny) * W;
      for (int x = x0; x <= x1; ++x) {
        if (nrow[x] != kOpen) continue;
        stack.push_back(base + x);
        while (x <= x1 && nrow[x] == kOpen) ++x;
      }
    }
  }
}

// ARim (rows AY0 to AY1) flags the blocked pixels within kRimWidth (in both directions) of a
// reached one. Row by row with a few rows of horizontal nearness kept, so that it costs a few
// passes of byte operations; the states are only read.
void MarkRim(const uint8_t* AState, uint8_t* ARim, int W, int H, int AY0, int AY1) {
  static_assert(kRimWidth == 2, "the nearness below is written out for two pixels");
  constexpr int r = kRimWidth, rows = 2 * kRimWidth + 1;
  std::vector<uint8_t> nearRows(size_t(rows) * W), reachedRow(size_t(W) + 2 * r, 0);
  // Row Y's horizontal nearness, into its slot of the ring.
  auto horizontal = [&](int Y) {
    const uint8_t* __restrict st = AState + size_t(Y) * W;
    uint8_t* __restrict in = reachedRow.data() + r;
    for (int x = 0; x < W; ++x) in[x] = st[x] == kReached;
    const uint8_t* __restrict a = reachedRow.data();
    uint8_t* __restrict out = nearRows.data() + size_t(Y % rows) * W;
    for (int x = 0; x < W; ++x) out[x] = a[x] | a[x + 1] | a[x + 2] | a[x + 3] | a[x + 4];
  };
  for (int y = std::max(0, AY0 - r); y < std::min(H, AY0 + r); ++y) horizontal(y);
  for (int y = AY0; y < AY1; ++y) {
    if (y + r < H) horizontal(y + r);
    auto nearOf = [&](int Y) { return nearRows.data() + size_t(std::clamp(Y, 0, H - 1) % rows) * W; };
    const uint8_t* __restrict n0 = nearOf(y - 2);
    const uint8_t* __restrict n1 = nearOf(y - 1);
    const uint8_t* __restrict n2 = nearOf(y);
    const uint8_t* __restrict n3 = nearOf(y + 1);
    const uint8_t* __restrict n4 = nearOf(y + 2);
    const uint8_t* __restrict st = AState + size_t(y) * W;
    uint8_t* __restrict out = ARim + size_t(y) * W;
    for (int x = 0; x < W; ++x) out[x] = uint8_t((st[x] == kBlocked) & (n0[x] | n1[x] | n2[x] | n3[x] | n4[x]));
  }
}

// Working memory of the cut-out, kept for the next one: a picture the size of the last costs no
// new pages (three bytes a pixel of the largest picture cut out so far, up to kKeptScratch).
constexpr size_t kKeptScratch = size_t(1) << 24;
struct TScratch {
  std::vector<uint8_t> Dist, State, Rim;
};
TScratch& Scratch() {
  static thread_local TScratch s;
  return s;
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
  TScratch& scratch = Scratch();
  if (scratch.Dist.size() < n) {
    scratch.Dist.resize(n);
    scratch.State.resize(n);
    scratch.Rim.resize(n);
  }
  uint8_t* dist = scratch.Dist.data();
  uint8_t* state = scratch.State.data();
  uint8_t* rimFlags = scratch.Rim.data();
  const bool touching = AOptions.Region == TCutRegion::Touching;
  ForBands(h, n, [&](int Y0, int Y1) {
    const TPixelView band{reinterpret_cast<uint8_t*>(APixels.Row(Y0)), w, Y1 - Y0, APixels.Stride};
    Distances(band, ABackground, AOptions.Distance, passMax, touching ? kOpen : kReached, dist + size_t(Y0) * w,
              state + size_t(Y0) * w);
  });
  if (touching) FloodFromBorder(state, w, h);
  if (soft) ForBands(h, n, [&](int Y0, int Y1) { MarkRim(state, rimFlags, w, h, Y0, Y1); });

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
    int best = -1, bestX = x, bestY = y;
    for (int yy = std::max(0, y - kSearchRadius); yy <= std::min(h - 1, y + kSearchRadius); ++yy) {
      const uint8_t* drow = dist + size_t(yy) * w;
      for (int xx = std::max(0, x - kSearchRadius); xx <= std::min(w - 1, x + kSearchRadius); ++xx)
        if (drow[xx] > best) {
          best = drow[xx];
          bestX = xx;
          bestY = yy;
        }
    }
    // Read only when it is clearly foreground: such pixels are never written.
    const uint32_t fg = best >= th.High ? APixels.Row(bestY)[bestX] : 0;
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
  // once every band is done. Everything else a pixel looks at is never written.
  const uint8_t low = uint8_t(th.Low);
  std::vector<std::vector<std::pair<uint32_t*, uint32_t>>> rims;
  std::mutex rimsLock;
  ForBands(h, n, [&](int Y0, int Y1) {
    std::vector<std::pair<uint32_t*, uint32_t>> rim;
    for (int y = Y0; y < Y1; ++y) {
      uint32_t* row = APixels.Row(y);
      const uint8_t* drow = dist + size_t(y) * w;
      const uint8_t* srow = state + size_t(y) * w;
      const uint8_t* rrow = soft ? rimFlags + size_t(y) * w : nullptr;
      for (int x = 0; x < w; ++x) {
        const uint8_t s = srow[x];
        const bool onRim = rrow && rrow[x];
        if (s == kReached && drow[x] <= low) {
          row[x] = ANewColor;
          continue;
        }
        if (s != kReached && !onRim) continue;
        const uint32_t c = row[x];
        const TPartial p = partial(x, y, c, drow[x], onRim);
        if (onRim) {
          if (p.Alpha < 1) rim.emplace_back(row + x, result(c, p));
        } else {
          row[x] = result(c, p);
        }
      }
    }
    const std::lock_guard<std::mutex> hold(rimsLock);
    rims.push_back(std::move(rim));
  });
  for (const auto& band : rims)
    for (auto [pixel, value] : band) *pixel = value;
  // A picture far larger than a photograph's does not keep its working memory.
  if (n > kKeptScratch) scratch = TScratch();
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
