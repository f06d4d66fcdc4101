// The load command: one element per load, registered after the command returns; cancel,
// the start folder of the next dialog, and files that cannot be read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "tests/app/app_test_util.h"
#include "tests/support/names.h"

namespace ka {
namespace {

using apptest::AppFixture;
using support::FirstDifference;
using support::MakeBmp;
using support::MakePng;
using support::PrintTo;
using support::TPicture;

TPicture Pattern(int W, int H, uint32_t ASeed) {
  TPicture p(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) p.At(x, y) = 0xFF000000u | (ASeed + uint32_t(x * 31 + y * 17)) % 0xFFFFFF;
  return p;
}

int ImageElementsOwnedBy(TComponent* AOwner) {
  int n = 0;
  for (int i = 0; i < AOwner->ComponentCount(); ++i)
    if (dynamic_cast<TkaGPResizeImage*>(AOwner->Components(i))) ++n;
  return n;
}

class LoadCommand : public AppFixture {};

TEST_F(LoadCommand, SecondLoadReplacesTheFirst) {
  TPicture a = Pattern(4, 3, 0x102030), b = Pattern(6, 5, 0x405060);
  Load(Dir.Write("Images/a.bmp", MakeBmp(a, 24)));
  ASSERT_EQ(Container->CtrlList()->Count(), 1);
  // Zoomed in between: the next load's clearing brings the zoom back to 1:1.
  Container->SetZoomValue(200);
  test::ProcessPending();

  Load(Dir.Write("Images/b.png", MakePng(b)));
  ASSERT_EQ(Container->CtrlList()->Count(), 1);
  TkaGPResizeImage* e = Element();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->BoundsRect(), Bounds(0, 0, 6, 5));
  EXPECT_TRUE(e->Selected());
  EXPECT_TRUE(e->InverseDisp());
  EXPECT_EQ(e->Owner(), Form);
  EXPECT_EQ(e->Parent(), Container);
  EXPECT_EQ(Container->ZoomValue(), 100);
  EXPECT_EQ(ImageElementsOwnedBy(Form), 1);
  EXPECT_EQ(FirstDifference(ElementPixels(), b), "");

  // On screen at the container's top-left corner.
  std::unique_ptr<TGPBitmap> shot = RenderUnselected();
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) ASSERT_EQ(test::PixelAt(*shot, x, y), b.At(x, y)) << "at " << x << ", " << y;
}

TEST_F(LoadCommand, RegistrationArrivesAfterTheCommandReturns) {
  Dialogs->AnswerOpen(Dir.Write("Images/a.bmp", MakeBmp(Pattern(4, 3, 1), 24)));
  Form->Button1Click(Form->Button1);

  // On the container and loaded, but not yet in its list.
  EXPECT_EQ(Container->CtrlList()->Count(), 0);
  TkaGPResizeImage* pending = nullptr;
  for (TControl* c : Container->GraphicControls())
    if (auto* e = dynamic_cast<TkaGPResizeImage*>(c)) pending = e;
  ASSERT_NE(pending, nullptr);
  EXPECT_EQ(pending->BoundsRect(), Bounds(0, 0, 4, 3));
  EXPECT_FALSE(pending->Selected());

  test::ProcessPending();
  ASSERT_EQ(Container->CtrlList()->Count(), 1);
  EXPECT_EQ(Element(), pending);
  EXPECT_TRUE(pending->Selected());
}

TEST_F(LoadCommand, CancelChangesNothing) {
  std::filesystem::create_directories(Dir.File("A"));
  Load(Dir.Write("A/a.bmp", MakeBmp(Pattern(8, 6, 7), 24)));
  TkaGPResizeImage* e = Element();
  ASSERT_NE(e, nullptr);
  // Mirrored left to right and moved, as a drag leaves it.
  e->SetBounds(40, 10, -8, 6);
  test::Render(Form);
  ASSERT_TRUE(e->InverseHolz());
  const TRect bounds = e->BoundsRect();

  Dialogs->CancelOpen();
  test::Click(Form->Button1, 10, 10);
  test::ProcessPending();
  ASSERT_EQ(Container->CtrlList()->Count(), 1);
  EXPECT_EQ(Element(), e);
  EXPECT_EQ(e->BoundsRect(), bounds);
  EXPECT_TRUE(e->InverseHolz());
  EXPECT_TRUE(Dialogs->Errors.empty());
  // The folder of the last chosen file stays the start folder.
  ASSERT_EQ(Dialogs->OpenRequests.size(), 2u);
  EXPECT_EQ(Dialogs->OpenRequests[1].InitialDir, Dir.File("A"));
}

TEST_F(LoadCommand, NextDialogStartsInTheLastFolder) {
  Load(Dir.Write("elsewhere/deeper/a.bmp", MakeBmp(Pattern(2, 2, 3), 24)));
  Dialogs->CancelOpen();
  test::Click(Form->Button1, 10, 10);
  ASSERT_EQ(Dialogs->OpenRequests.size(), 2u);
  EXPECT_EQ(Dialogs->OpenRequests[0].InitialDir, Dir.File("Images"));
  EXPECT_EQ(Dialogs->OpenRequests[1].InitialDir, Dir.File("elsewhere/deeper"));
}

// Closing the window frees the container, its element and every imaging object with them.
TEST_F(LoadCommand, WindowTakesEveryImagingObjectWithIt) {
  const int before = test::LiveImagingObjects();
  Load(Dir.Write("Images/a.png", MakePng(Pattern(9, 9, 4))));
  ClickRecolourWith(clRed);
  ASSERT_GT(test::LiveImagingObjects(), before);
  delete Form;
  Form = nullptr;
  test::ProcessPending();
  EXPECT_EQ(test::LiveImagingObjects(), before);
}

// A chosen name that is no readable file: the framework's file-open error reaches the error
// box, the old picture is gone and an empty element stays, selected, at its default bounds.
struct TUnreadable {
  const char* Name;
  std::function<std::string(const support::TTempDir&)> Make;
};

const TUnreadable kUnreadable[] = {
    {"Missing", [](const support::TTempDir& D) { return D.File("Images/typed-name.png"); }},
    {"Folder",
     [](const support::TTempDir& D) {
       std::filesystem::create_directories(D.File("Images/folder.png"));
       return D.File("Images/folder.png");
     }},
    // Reading would wait for a writer for ever.
    {"Fifo",
     [](const support::TTempDir& D) {
       std::string p = D.File("Images/pipe.bmp");
       EXPECT_EQ(mkfifo(p.c_str(), 0600), 0);
       return p;
     }},
    // Reading would never end.
    {"DevZero", [](const support::TTempDir&) { return std::string("/dev/zero"); }},
};

class LoadUnreadable : public AppFixture, public ::testing::WithParamInterface<TUnreadable> {};

TEST_P(LoadUnreadable, ErrorBoxAndEmptyElement) {
  Load(Dir.Write("Images/first.bmp", MakeBmp(Pattern(5, 5, 9), 24)));
  ASSERT_EQ(Container->CtrlList()->Count(), 1);
  const std::string path = GetParam().Make(Dir);

  Load(path);
  ASSERT_EQ(Dialogs->Errors.size(), 1u);
  EXPECT_FALSE(Dialogs->Errors[0].empty());
  ASSERT_EQ(Container->CtrlList()->Count(), 1);
  TkaGPResizeImage* e = Element();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->BoundsRect(), Bounds(0, 0, 100, 100));
  EXPECT_TRUE(e->Selected());
  EXPECT_EQ(e->GPBitmap(), nullptr);
  EXPECT_EQ(ImageElementsOwnedBy(Form), 1);

  // The window goes on: the next dialog starts in that file's folder, and a good file loads.
  Load(Dir.Write("Images/again.png", MakePng(Pattern(3, 2, 5))));
  ASSERT_EQ(Dialogs->OpenRequests.size(), 3u);
  EXPECT_EQ(Dialogs->OpenRequests[2].InitialDir, std::filesystem::path(path).parent_path().string());
  ASSERT_NE(Element(), nullptr);
  EXPECT_EQ(Element()->BoundsRect(), Bounds(0, 0, 3, 2));
  EXPECT_EQ(Dialogs->Errors.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadUnreadable, ::testing::ValuesIn(kUnreadable),
                         support::CaseName);

}  // namespace
}  // namespace ka
