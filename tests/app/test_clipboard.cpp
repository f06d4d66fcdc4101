// Ctrl+C puts the picture as shown on the clipboard, as an image and as PNG data; Ctrl+V takes
// image data, PNG data or a picture file from it and shows it as the load command would.
#include <gtest/gtest.h>

#include "components/kaBaseDragResize.h"
#include "tests/app/keep_test_util.h"
#include "tests/support/names.h"

namespace ka {
namespace {

using apptest::PrintTo;
using apptest::DecodeBytes;
using apptest::FlippedHorz;
using apptest::Subject;
using support::FirstDifference;
using support::TPicture;

// Puts data on the test clipboard or copies from the form, presses the copy and paste keys, and
// checks what the form then shows, suggests or reports. Each test starts with a cleared clipboard,
// so nothing left by an earlier test can be pasted. Paste tests mostly load a picture 3 pixels
// wide first: a width that is still 3 shows that nothing was pasted. Two parameterised suites
// build on the fixture, one for the kinds of clipboard content and one for the image types.
class Clipboard : public apptest::KeepFixture {
 protected:
  void SetUp() override {
    apptest::KeepFixture::SetUp();
    test::ClipboardClear();
  }
  // A picture other than the subject, loaded first, so that a paste shows it replaced.
  void LoadOther() {
    Load(Dir.Write("Images/other.bmp", support::MakeBmp(TPicture(3, 2, 0xFF336699), 24)));
    // This width is the mark later checks look for, so it must differ from the width of any
    // picture that is pasted over it.
    ASSERT_EQ(Element()->Width(), 3);
  }
  // A failed ASSERT in here returns from this helper only, and the calling test goes on. The count
  // comes first because the checks below need a loaded element.
  void ExpectShowsOnly(const TPicture& AExpected) {
    ASSERT_EQ(Container->CtrlList()->Count(), 1);
    TkaGPResizeImage* e = Element();
    // The picture has to sit at the origin in its own size, neither scaled nor left where the
    // replaced one was.
    EXPECT_EQ(e->BoundsRect(), Bounds(0, 0, AExpected.W, AExpected.H));
    EXPECT_TRUE(e->Selected());
    EXPECT_TRUE(e->InverseDisp());
    EXPECT_EQ(e->Owner(), Form);
    EXPECT_EQ(FirstDifference(ElementPixels(), AExpected), "");
    // Kept last: moving the picture would change the bounds compared above.
    ExpectArrowsMoveThePicture();
  }
};

TEST_F(Clipboard, CopyThenPasteRoundTripsThePixels) {
  LoadSubject();
  // Mirroring makes the shown picture differ from the file's, so a copy that took the loaded
  // file's bytes would fail.
  MirrorHorz();
  const TPicture shown = FlippedHorz(Subject());
  Key('C');

  const std::vector<String> formats = test::ClipboardFormats();
  EXPECT_NE(std::find(formats.begin(), formats.end(), "image/png"), formats.end());
  EXPECT_EQ(FirstDifference(DecodeBytes(test::ClipboardData("image/png")), shown), "");
  // The image form is read apart from the PNG data, as another program may ask for either.
  std::unique_ptr<TGPBitmap> image = test::ClipboardImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(FirstDifference(support::Pixels(*image), shown), "");

  LoadOther();
  // The paste must bring the zoom back to 100 as well, so it is first set to another value.
  Container->SetZoomValue(200);
  Key('V');
  ExpectShowsOnly(shown);
  EXPECT_EQ(Container->ZoomCurrensValue(), 100);
  EXPECT_TRUE(Dialogs->Errors.empty());
}

TEST_F(Clipboard, CopyWithNothingLoadedLeavesTheClipboard) {
  // The text is a witness: a copy that cleared the clipboard or put an empty picture there would
  // change the list of formats.
  test::ClipboardSetText("kept");
  Key('C');
  EXPECT_EQ(test::ClipboardFormats(), (std::vector<String>{"text/plain"}));
}

struct TPasteCase {
  const char* Name;
  // Fills the clipboard; the directory is handed in for the cases that need real files to point
  // at.
  std::function<void(apptest::KeepFixture*, const support::TTempDir&)> Put;
  bool Shows;  // the subject replaces the other picture
  const char* Message = "";  // in the error box that says why nothing was pasted; "" for no box
};

class PasteKind : public Clipboard, public ::testing::WithParamInterface<TPasteCase> {};

TEST_P(PasteKind, ShowsThePictureOrChangesNothing) {
  LoadOther();
  // Runs after the other picture is loaded, so the clipboard holds exactly the case's content when
  // the key is pressed.
  GetParam().Put(this, Dir);
  Key('V');
  // An empty message has the terminating zero as its first character, which selects the branch
  // that expects no error box.
  if (*GetParam().Message) {
    ASSERT_EQ(Dialogs->Errors.size(), 1u);
    EXPECT_NE(Dialogs->Errors[0].find(GetParam().Message), String::npos) << Dialogs->Errors[0];
  } else {
    EXPECT_TRUE(Dialogs->Errors.empty());
  }
  if (GetParam().Shows) {
    ExpectShowsOnly(Subject());
  } else {
    // Nothing changed means that the other picture is still there and still the only one, not that
    // the container was emptied.
    ASSERT_EQ(Container->CtrlList()->Count(), 1);
    EXPECT_EQ(Element()->Width(), 3);
  }
}

// Three outcomes are covered: the picture is shown, broken picture content is refused with a box,
// and text or an empty clipboard is passed over in silence.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasteKind,
    ::testing::Values(
        TPasteCase{"ImageData",
                   [](apptest::KeepFixture*, const support::TTempDir&) {
                     test::ClipboardSetImage(*support::ToGPBitmap(Subject()));
                   },
                   true},
        TPasteCase{"PngData",
                   [](apptest::KeepFixture*, const support::TTempDir&) {
                     test::ClipboardSetData("image/png", support::MakePng(Subject()));
                   },
                   true},
        TPasteCase{"FileUrl",
                   [](apptest::KeepFixture*, const support::TTempDir& ADir) {
                     // The text file comes first on purpose: the paste has to go past it to the
                     // picture, and without an error box.
                     test::ClipboardSetFiles({ADir.Write("notes.txt", {'x'}), ADir.Write("s.png", support::MakePng(Subject()))});
                   },
                   true},
        TPasteCase{"PngDataThatIsNoPicture",
                   [](apptest::KeepFixture*, const support::TTempDir&) {
                     test::ClipboardSetData("image/png", {'n', 'o', 'p', 'e'});
                   },
                   false, "not a picture this program reads (image/png)"},
        TPasteCase{"Text", [](apptest::KeepFixture*, const support::TTempDir&) { test::ClipboardSetText("a picture"); },
                   false},
        TPasteCase{"FileThatIsNoPicture",
                   [](apptest::KeepFixture*, const support::TTempDir& ADir) {
                     // With no picture among the files the paste does complain, and the box must
                     // name the file.
                     test::ClipboardSetFiles({ADir.Write("notes.txt", {'x'})});
                   },
                   false, "notes.txt"},
        TPasteCase{"Empty", [](apptest::KeepFixture*, const support::TTempDir&) { test::ClipboardClear(); }, false}),
    support::CaseName);

TEST_F(Clipboard, PastedFileIsRememberedAsALoadedOne) {
  const std::string path = Dir.Write("elsewhere/s.png", support::MakePng(Subject()));
  test::ClipboardSetFiles({path});
  Key('V');
  ASSERT_EQ(Container->CtrlList()->Count(), 1);
  // The answer is set before the key is pressed, because the dialog is asked for while the key is
  // handled.
  Dialogs->CancelOpen();
  Key('O');
  ASSERT_EQ(Dialogs->OpenRequests.size(), 1u);
  EXPECT_EQ(Dialogs->OpenRequests[0].InitialDir, Dir.File("elsewhere"));
  Dialogs->CancelSave();
  Key('S');
  ASSERT_EQ(Dialogs->SaveRequests.size(), 1u);
  EXPECT_EQ(Dialogs->SaveRequests[0].FileName, "s.png");
}

// The pasted pixels must not inherit the name of the file loaded before them, or a save would
// offer to overwrite it. The folder, which is no threat to that file, stays.
TEST_F(Clipboard, PastedImageDataHasNoNameToSuggest) {
  LoadSubject();
  test::ClipboardSetImage(*support::ToGPBitmap(Subject()));
  Key('V');
  Dialogs->CancelSave();
  Key('S');
  ASSERT_EQ(Dialogs->SaveRequests.size(), 1u);
  EXPECT_EQ(Dialogs->SaveRequests[0].FileName, "");
  EXPECT_EQ(Dialogs->SaveRequests[0].InitialDir, Dir.File("Images"));
}

// An opaque picture of four 16 x 16 squares, which every format keeps (JPEG nearly: its blocks
// do not cross the squares' edges).
TPicture FewColours() {
  // Red is top left, blue bottom left, black top right and white bottom right. Four colours fit a
  // GIF palette without loss.
  TPicture p(32, 32, 0xFFFFFFFFu);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      p.At(x, y) = x < 16 ? (y < 16 ? 0xFFFF0000u : 0xFF0000FFu) : (y < 16 ? 0xFF000000u : 0xFFFFFFFFu);
  return p;
}

// Uses EXPECT throughout, since ASSERT cannot be used in a function that returns a value. A
// negative result from the lookup means that there is no encoder for the type.
support::TBytes Encoded(const TPicture& APicture, const char* AMime) {
  CLSID clsid;
  EXPECT_GE(GetEncoderClsid(AMime, clsid), 0) << AMime;
  TBytesStream s;
  EXPECT_EQ(support::ToGPBitmap(APicture)->Save(s, clsid), Ok) << AMime;
  return s.Bytes();
}

// The data is a function so that encoding runs inside the test, not while the suite is being
// registered. Tolerance 0 compares every pixel exactly.
struct TTypeCase {
  const char* Type;
  std::function<support::TBytes()> Data;
  int Tolerance;  // per channel
};

class PasteType : public Clipboard, public ::testing::WithParamInterface<TTypeCase> {};

TEST_P(PasteType, EveryTypeTheLoadReads) {
  LoadOther();
  test::ClipboardSetData(GetParam().Type, GetParam().Data());
  Key('V');
  EXPECT_TRUE(Dialogs->Errors.empty()) << Dialogs->Errors[0];
  ASSERT_EQ(Container->CtrlList()->Count(), 1);
  const TPicture got = ElementPixels(), want = FewColours();
  ASSERT_EQ(got.W, want.W);
  ASSERT_EQ(got.H, want.H);
  // A lossy format blurs the squares' edges: only their insides are compared then.
  auto edge = [](int V) { return V % 16 < 2 || V % 16 > 13; };
  // Within a square only offsets 2 to 13 count for a lossy type. Around the middle edge that
  // leaves out columns 14 to 17.
  for (int y = 0; y < got.H; ++y)
    for (int x = 0; x < got.W; ++x) {
      if (GetParam().Tolerance > 0 && (edge(x) || edge(y))) continue;
      // Goes through blue, green, red and alpha in turn. The casts to int keep a negative
      // difference from wrapping round as unsigned.
      for (int shift = 0; shift < 32; shift += 8)
        ASSERT_NEAR(int(got.At(x, y) >> shift & 0xFF), int(want.At(x, y) >> shift & 0xFF), GetParam().Tolerance)
            << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Types, PasteType,
    ::testing::Values(TTypeCase{"image/png", [] { return support::MakePng(FewColours()); }, 0},
                      TTypeCase{"image/bmp", [] { return support::MakeBmp(FewColours(), 24); }, 0},
                      TTypeCase{"image/jpeg", [] { return Encoded(FewColours(), "image/jpeg"); }, 24},
                      TTypeCase{"image/gif",
                                [] {
                                  const uint32_t palette[4] = {0xFF0000, 0x0000FF, 0x000000, 0xFFFFFF};
                                  std::vector<uint8_t> px;
                                  // The palette has no alpha, so opaque colours are matched by
                                  // hand to indices 0 to 3, white being the rest. The temporary
                                  // picture lives for the whole loop because the loop is bound to
                                  // its data member.
                                  for (uint32_t c : FewColours().Px)
                                    px.push_back(c == 0xFFFF0000u ? 0 : c == 0xFF0000FFu ? 1 : c == 0xFF000000u ? 2 : 3);
                                  return support::MakeGif(32, 32, palette, px);
                                },
                                0},
                      TTypeCase{"image/webp", [] { return Encoded(FewColours(), "image/webp"); }, 0},
                      TTypeCase{"image/tiff", [] { return Encoded(FewColours(), "image/tiff"); }, 0}),
    [](const auto& AInfo) {
      // Test names may hold only letters, digits and underscores, so "image/png" is cut to "png".
      std::string n = AInfo.param.Type;
      return n.substr(n.find('/') + 1);
    });

TEST_F(Clipboard, CopyOffersPngFirst) {
  LoadSubject();
  Key('C');
  const std::vector<String> formats = test::ClipboardFormats();
  ASSERT_FALSE(formats.empty());
  EXPECT_EQ(formats[0], "image/png");
}

// Pasted picture data is held as a loaded file is: its bytes and one decoded picture.
TEST_F(Clipboard, PasteHoldsWhatALoadHolds) {
  // A BMP: decoded by the framework's own reader, whose picture buffers the hook counts.
  const support::TBytes png = support::MakeBmp(FewColours(), 24);
  // The counter only runs up, so each figure is the difference between two readings.
  uint64_t before = test::PixelBytesAllocated();
  Load(Dir.Write("Images/few.bmp", png));
  const uint64_t loadPixels = test::PixelBytesAllocated() - before;
  const uint64_t loadHeld = Element()->SharedPicture()->Bytes();

  test::ClipboardSetData("image/bmp", png);
  before = test::PixelBytesAllocated();
  Key('V');
  ASSERT_TRUE(Dialogs->Errors.empty());
  EXPECT_EQ(test::PixelBytesAllocated() - before, loadPixels);
  EXPECT_EQ(Element()->SharedPicture()->Bytes(), loadHeld);
  // One decoded picture takes 4 x 32 x 32 = 4096 bytes. This anchors the comparison above: if load
  // and paste both decoded twice, they would agree at 8192.
  EXPECT_EQ(loadPixels, 4u * 32u * 32u);
}

TEST_F(Clipboard, PictureOverTheSizeLimitSaysSo) {
  LoadOther();
  // A PNG header claiming 20000 x 20000, beyond the limit.
  support::TBytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // Width and height are big-endian: 0x4E20 is 20000. The few data bytes that follow cannot fill
  // such a picture, so the claimed size is what the message must be about.
  support::PngChunk(png, "IHDR", {0, 0, 0x4E, 0x20, 0, 0, 0x4E, 0x20, 8, 6, 0, 0, 0});
  support::PngChunk(png, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
  support::PngChunk(png, "IEND", {});
  test::ClipboardSetData("image/png", png);
  Key('V');
  ASSERT_EQ(Dialogs->Errors.size(), 1u);
  // The wording matters: data that is no picture at all gets a different message.
  EXPECT_NE(Dialogs->Errors[0].find("larger than this program takes"), String::npos) << Dialogs->Errors[0];
  EXPECT_EQ(Element()->Width(), 3);
}

}  // namespace
}  // namespace ka
