// The image element's GPBitmap property: reads hand out clones, writes take one.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "components/kaGPResizeImage.h"
#include "platform/Controls.h"
#include "platform/testing/TestDriver.h"
#include "tests/support/files.h"
#include "tests/support/names.h"
#include "tests/support/pictures.h"

namespace ka {
namespace {

using support::FirstDifference;
using support::MakeBmp;
using support::Pixels;
using support::PrintTo;
using support::ToGPBitmap;
using support::TPicture;
using support::TTempDir;

// Integer division puts the middle column of an odd width on the right. Two unlike halves make
// mirroring visible, and for even widths the split survives stretching: a 4x2 picture drawn at
// 200x100 still changes colour exactly halfway, at x = 100.
TPicture Halves(int W, int H, uint32_t ALeft, uint32_t ARight) {
  TPicture p(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) p.At(x, y) = x < W / 2 ? ALeft : ARight;
  return p;
}

// The target takes the element's current bounds, so comparing the result checks the drawn size as
// well as the pixels. Callers switch antialiasing off first, because the comparison is exact.
TPicture Drawn(TkaGPResizeImage& AImage) {
  TGPBitmap target(AImage.Width(), AImage.Height());
  AImage.DrawRoutine(nullptr, &target, 0, 0);
  return Pixels(target);
}

TEST(ImageGPBitmap, ReadsAreIndependentClones) {
  TTempDir dir;
  TPicture picture = Halves(4, 2, 0xFFFF0000, 0xFF0000FF);
  TkaGPResizeImage image(nullptr);
  image.LoadFromFile(dir.Write("p.bmp", MakeBmp(picture, 24)));
  image.SetAntiAliasing(false);

  std::unique_ptr<TGPBitmap> a = image.GPBitmap();
  std::unique_ptr<TGPBitmap> b = image.GPBitmap();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  EXPECT_NE(a->Native(), b->Native());

  // Scribbling on one copy reaches neither the other nor the element.
  TBitmapData d;
  ASSERT_EQ(a->LockBits(TGPRect(0, 0, 4, 2), ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB, d), Ok);
  // 4 pixels of 4 bytes overwrite the top row only, which is enough for a shared buffer to show up
  // in the comparisons below.
  std::memset(d.Scan0, 0x55, 4 * 4);
  a->UnlockBits(d);
  EXPECT_EQ(FirstDifference(Pixels(*b), picture), "");
  // Both clones are freed before the element draws, so it has to be drawing from pixels of its
  // own.
  a.reset();
  b.reset();
  EXPECT_EQ(FirstDifference(Drawn(image), picture), "");
  EXPECT_EQ(FirstDifference(Pixels(*image.GPBitmap()), picture), "");
}

TEST(ImageGPBitmap, ReadWithoutBitmapIsNil) {
  TTempDir dir;
  TkaGPResizeImage image(nullptr);
  // The failed load is what removes the bitmap: a new element would hand out an empty 0x0 one
  // instead of null.
  EXPECT_THROW(image.LoadFromFile(dir.File("gone.bmp")), EFOpenError);
  EXPECT_EQ(image.GPBitmap(), nullptr);
}

TEST(ImageGPBitmap, WriteTakesACloneAndTheCallerKeepsItsOwn) {
  TPicture picture = Halves(6, 4, 0xFF00FF00, 0xFFFFFFFF);
  std::unique_ptr<TGPBitmap> mine = ToGPBitmap(picture);
  TkaGPResizeImage image(nullptr);
  image.SetAntiAliasing(false);
  image.SetGPBitmap(mine.get());

  TBitmapData d;
  ASSERT_EQ(mine->LockBits(TGPRect(0, 0, 6, 4), ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB, d), Ok);
  std::memset(d.Scan0, 0, 6 * 4);
  mine->UnlockBits(d);
  // The source is altered and then freed before the first draw, so a borrowed pointer could not
  // pass.
  mine.reset();
  EXPECT_EQ(FirstDifference(Drawn(image), picture), "");

  // Writing nothing changes nothing.
  image.SetGPBitmap(nullptr);
  // 6x4 is the size taken from the first write, since this element had never loaded a picture.
  EXPECT_EQ(image.BoundsRect(), Bounds(0, 0, 6, 4));
  EXPECT_EQ(FirstDifference(Drawn(image), picture), "");
}

// Whether a write takes the bitmap's size depends on whether the element had a picture.
struct TWriteCase {
  const char* Name;
  // Runs on a new element before the write; the folder belongs to the test and outlives the call.
  std::function<void(TkaGPResizeImage&, const TTempDir&)> Setup;
  TRect Expected;
};

const TWriteCase kWriteCases[] = {
    {"NeverLoaded", [](TkaGPResizeImage& I, const TTempDir&) { I.SetBounds(7, 9, 100, 100); }, Bounds(7, 9, 50, 40)},
    {"AfterUnreadableFile",
     [](TkaGPResizeImage& I, const TTempDir& D) {
       EXPECT_THROW(I.LoadFromFile(D.File("gone.png")), EFOpenError);
       // Bounds are set after the load in each case, because a load that succeeds moves the
       // element to (0, 0) at the picture's size.
       I.SetBounds(7, 9, 100, 100);
     },
     Bounds(7, 9, 50, 40)},
    {"AfterFileWithNoPicture",
     [](TkaGPResizeImage& I, const TTempDir& D) {
       I.LoadFromFile(D.Write("t.png", {'n', 'o'}));
       I.SetBounds(7, 9, 100, 100);
     },
     Bounds(7, 9, 50, 40)},
    {"Loaded200x100",
     [](TkaGPResizeImage& I, const TTempDir& D) {
       I.LoadFromFile(D.Write("p.bmp", MakeBmp(TPicture(100, 50, 0xFF123456), 24)));
       // Twice the loaded 100x50, so the expected bounds match neither the old picture's size nor
       // the 50x40 of the new one.
       I.SetBounds(7, 9, 200, 100);
     },
     Bounds(7, 9, 200, 100)},
};

class ImageGPBitmapWrite : public ::testing::TestWithParam<TWriteCase> {};

TEST_P(ImageGPBitmapWrite, Bounds) {
  TTempDir dir;
  TkaGPResizeImage image(nullptr);
  GetParam().Setup(image, dir);
  // The temporary bitmap dies at the end of this statement, so the read below depends on the write
  // having cloned it.
  image.SetGPBitmap(ToGPBitmap(Halves(50, 40, 0xFFFF0000, 0xFF0000FF)).get());
  EXPECT_EQ(image.BoundsRect(), GetParam().Expected);
  std::unique_ptr<TGPBitmap> back = image.GPBitmap();
  ASSERT_TRUE(back);
  // The bitmap keeps its own 50x40 in every case, even where the element stays at 200x100.
  EXPECT_EQ(back->GetWidth(), 50u);
  EXPECT_EQ(back->GetHeight(), 40u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageGPBitmapWrite, ::testing::ValuesIn(kWriteCases),
                         support::CaseName);

TEST(ImageGPBitmap, WriteClearsTheMirrorState) {
  TTempDir dir;
  TPanel panel(nullptr);
  panel.SetBounds(0, 0, 400, 300);
  auto image = std::make_unique<TkaGPResizeImage>(nullptr);
  image->SetParent(&panel);
  image->LoadFromFile(dir.Write("p.bmp", MakeBmp(Halves(100, 50, 0xFF00FF00, 0xFFFFFFFF), 24)));
  image->SetInverseDisp(true);
  image->SetAntiAliasing(false);
  // Mirror left to right the way a drag past the opposite edge does; the paint commits it.
  image->SetBounds(200, 0, -200, 100);
  test::Render(&panel);
  ASSERT_EQ(image->BoundsRect(), Bounds(0, 0, 200, 100));
  ASSERT_TRUE(image->InverseHolz());
  // White is the right half of the file's picture, so finding it at the left edge proves the
  // mirroring.
  EXPECT_EQ(Drawn(*image).At(0, 0), 0xFFFFFFFFu) << "not mirrored before the write";

  image->SetGPBitmap(ToGPBitmap(Halves(4, 2, 0xFFFF0000, 0xFF0000FF)).get());
  EXPECT_EQ(image->BoundsRect(), Bounds(0, 0, 200, 100));
  // Red is on the left again only if the write dropped the mirroring; the old bounds stay and the
  // 4x2 picture is stretched to fill them.
  EXPECT_EQ(FirstDifference(Drawn(*image), Halves(200, 100, 0xFFFF0000, 0xFF0000FF)), "");
  EXPECT_FALSE(image->InverseHolz());
  EXPECT_FALSE(image->InverseVert());
  image.reset();
}

// ---- the picture shared, for a caller that shows it again later ----

TEST(ImageSharedPicture, KeptPictureOutlivesEveryWayTheElementReplacesIt) {
  TTempDir dir;
  const TPicture first = Halves(6, 4, 0xFFFF0000, 0xFF0000FF);
  TkaGPResizeImage image(nullptr);
  image.SetAntiAliasing(false);
  image.LoadFromFile(dir.Write("a.bmp", MakeBmp(first, 32)));
  const std::shared_ptr<TkaGPPicture> kept = image.SharedPicture();
  ASSERT_TRUE(kept && kept->Bitmap);
  // The count covers at least the pixels, 6 * 4 * 4 = 96 bytes, plus the file bytes held in the
  // stream.
  EXPECT_GE(kept->Bytes(), 6u * 4u * 4u + kept->Stream->Bytes().size());

  const std::vector<std::function<void()>> replacements = {
      [&] { image.LoadFromFile(dir.Write("b.png", support::MakePng(TPicture(3, 3, 0xFF00FF00)))); },
      [&] { image.SetGPBitmap(ToGPBitmap(TPicture(2, 2, 0xFF112233)).get()); },
      [&] { image.TakeGPBitmap(ToGPBitmap(TPicture(2, 2, 0xFF445566))); },
      [&] { EXPECT_THROW(image.LoadFromFile(dir.File("gone.png")), EFOpenError); },
  };
  for (const auto& replace : replacements) {
    replace();
    // Compares addresses, which is reliable because the kept picture is still owned here and its
    // address cannot be reused.
    EXPECT_NE(image.SharedPicture(), kept);
    // Still whole, with the file bytes its bitmap was decoded from.
    EXPECT_EQ(FirstDifference(Pixels(*kept->Bitmap), first), "");
  }

  // Shown again: no copy of the pixels, bounds and mirroring as they are.
  image.SetBounds(1, 2, 12, 8);
  // Set before the picture is shared, to show that this path keeps the mirroring that SetGPBitmap
  // clears.
  image.SetInverse(true, false);
  const uint64_t allocated = test::PixelBytesAllocated();
  image.SetSharedPicture(kept);
  EXPECT_EQ(test::PixelBytesAllocated(), allocated);
  EXPECT_EQ(image.SharedPicture(), kept);
  EXPECT_EQ(image.BoundsRect(), Bounds(1, 2, 12, 8));
  EXPECT_TRUE(image.InverseHolz());
  image.SetInverseDisp(true);
  EXPECT_EQ(FirstDifference(Drawn(image), Halves(12, 8, 0xFF0000FF, 0xFFFF0000)), "");

  // Null empties the element here, whereas SetGPBitmap ignores it.
  image.SetSharedPicture(nullptr);
  EXPECT_EQ(image.GPBitmap(), nullptr);
}

}  // namespace
}  // namespace ka
