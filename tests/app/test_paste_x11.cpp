// Ctrl+V from an X clipboard whose owner is another program, one of the test's own on an X server
// of its own: a paste asks once for the types, fetches one, and returns within its bound with a
// message however badly the owner behaves.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "platform/Clipboard.h"
#include "tests/app/keep_test_util.h"
#include "tests/support/x11.h"
#include "tests/support/names.h"

namespace ka {
namespace {

using apptest::Subject;
using support::FirstDifference;
using support::TClipboardOwner;
using support::TOwnerBehaviour;
using support::TPicture;

// The paste's wait, and what the rest of a paste of a small picture may add to it.
constexpr auto kBound = std::chrono::milliseconds(TClipboard::kWaitMs + 500);

class PasteX11 : public apptest::KeepFixture {
 protected:
  static void SetUpTestSuite() { Server = new support::TXServer; }
  static void TearDownTestSuite() {
    delete Server;
    Server = nullptr;
  }
  void SetUp() override {
    if (!Server->Ok()) GTEST_SKIP() << "no Xvfb";
    apptest::KeepFixture::SetUp();
    test::ClipboardReadFromDisplay(Server->Display());
    Load(Dir.Write("Images/other.bmp", support::MakeBmp(TPicture(3, 2, 0xFF336699), 24)));
  }
  void TearDown() override {
    test::ClipboardReadFromDisplay("");
    apptest::KeepFixture::TearDown();
  }
  // Ctrl+V, timed.
  std::chrono::milliseconds Paste() {
    const auto start = std::chrono::steady_clock::now();
    Key('V');
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  }
  void ExpectOtherStays() {
    ASSERT_EQ(Container->CtrlList()->Count(), 1);
    EXPECT_EQ(Element()->Width(), 3);
  }
  static support::TXServer* Server;
};
support::TXServer* PasteX11::Server = nullptr;

struct TBadOwner {
  const char* Name;
  TOwnerBehaviour Behaviour;
  const char* Message;
  int DataRequests;  // the data is asked for once, or never when the types never come
};

class PasteFromBadOwner : public PasteX11, public ::testing::WithParamInterface<TBadOwner> {};

TEST_P(PasteFromBadOwner, ReturnsWithinTheBoundWithAMessage) {
  const TBadOwner& c = GetParam();
  // The application's cursor while the window waits, seen from the owner's side: the window's
  // own thread is busy waiting then.
  std::atomic<TCursor> waiting{crDefault};
  TClipboardOwner owner(Server->Display(), c.Behaviour, "image/png", support::MakePng(Subject()),
                        [&] { waiting = Screen->Cursor(); });
  ASSERT_TRUE(owner.Ready());
  EXPECT_LE(Paste(), kBound);
  EXPECT_EQ(waiting.load(), crHourGlass);
  ASSERT_EQ(Dialogs->Errors.size(), 1u);
  EXPECT_NE(Dialogs->Errors[0].find(c.Message), String::npos) << Dialogs->Errors[0];
  ExpectOtherStays();
  EXPECT_LE(owner.TypeRequests(), 1);
  EXPECT_EQ(owner.DataRequests(), c.DataRequests);
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PasteFromBadOwner,
    ::testing::Values(TBadOwner{"NeverAnswers", TOwnerBehaviour::Silent, "did not answer in time", 0},
                      TBadOwner{"NeverSends", TOwnerBehaviour::TypesOnly, "did not answer in time", 1},
                      TBadOwner{"Drips", TOwnerBehaviour::Drips, "did not answer in time", 1},
                      TBadOwner{"Refuses", TOwnerBehaviour::Refuses, "would not give its data (image/png)", 1}),
    support::CaseName);

// A 300 x 200 picture of noise: its PNG is larger than one property holds, so it comes in pieces.
TPicture Noise() {
  TPicture p(300, 200);
  uint32_t s = 12345;
  for (uint32_t& c : p.Px) {
    s = s * 1103515245u + 12345u;
    c = 0xFF000000u | (s >> 8);
  }
  return p;
}

struct TGoodOwner {
  const char* Name;
  const char* Type;
  std::function<support::TBytes()> Data;
  std::function<TPicture()> Shows;
};

class PasteFromGoodOwner : public PasteX11, public ::testing::WithParamInterface<TGoodOwner> {};

TEST_P(PasteFromGoodOwner, ShowsThePicture) {
  const TGoodOwner& c = GetParam();
  TClipboardOwner owner(Server->Display(), TOwnerBehaviour::Serves, c.Type, c.Data());
  ASSERT_TRUE(owner.Ready());
  EXPECT_LE(Paste(), kBound);
  EXPECT_TRUE(Dialogs->Errors.empty()) << Dialogs->Errors[0];
  EXPECT_EQ(owner.TypeRequests(), 1);
  EXPECT_EQ(owner.DataRequests(), 1);
  ASSERT_EQ(Container->CtrlList()->Count(), 1);
  EXPECT_EQ(FirstDifference(ElementPixels(), c.Shows()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PasteFromGoodOwner,
    ::testing::Values(TGoodOwner{"Png", "image/png", [] { return support::MakePng(Subject()); }, Subject},
                      TGoodOwner{"PngInPieces", "image/png", [] { return support::MakePng(Noise()); }, Noise},
                      TGoodOwner{"Bmp", "image/bmp", [] { return support::MakeBmp(Noise(), 24); }, Noise}),
    support::CaseName);

TEST_F(PasteX11, DataThatIsNoPictureSaysSo) {
  TClipboardOwner owner(Server->Display(), TOwnerBehaviour::Serves, "image/png", {'n', 'o', 'p', 'e'});
  ASSERT_TRUE(owner.Ready());
  Paste();
  ASSERT_EQ(Dialogs->Errors.size(), 1u);
  EXPECT_NE(Dialogs->Errors[0].find("not a picture this program reads (image/png)"), String::npos);
  ExpectOtherStays();
}

TEST_F(PasteX11, TextAloneIsNoPictureAndNoMessage) {
  TClipboardOwner owner(Server->Display(), TOwnerBehaviour::Serves, "UTF8_STRING", {'h', 'i'});
  ASSERT_TRUE(owner.Ready());
  Paste();
  EXPECT_TRUE(Dialogs->Errors.empty());
  EXPECT_EQ(owner.DataRequests(), 0);
  ExpectOtherStays();
}

}  // namespace
}  // namespace ka
