// Ctrl+S: the picture as shown goes into a PNG or a 32-bit BMP, written safely; the dialog's
// filters, start folder and suggested name; failures that leave the old file alone.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "tests/app/keep_test_util.h"
#include "components/kaBaseDragResize.h"
#include "tests/support/names.h"

namespace ka {
namespace {

using apptest::PrintTo;
using apptest::DecodeBytes;
using apptest::FileBytes;
using apptest::FlippedHorz;
using apptest::FolderEntries;
using apptest::kWhite;
using apptest::ReadBmp32;
using apptest::Replaced;
using apptest::Subject;
using support::FirstDifference;
using support::TPicture;

struct TFormatCase {
  const char* Name;
  const char* Typed;  // the name given in the dialog
  int FilterIndex;    // the entry chosen (0: left at the default)
  const char* Written;
  char Kind;  // 'P' PNG, 'B' 32-bit BMP, 'W' WebP
};

class SaveFormat : public apptest::KeepFixture, public ::testing::WithParamInterface<TFormatCase> {};

TEST_P(SaveFormat, WritesThePictureAsShown) {
  const TFormatCase& c = GetParam();
  LoadSubject();
  MirrorHorz();
  ClickSwatch();  // the white background becomes transparent black
  const TPicture expected = Replaced(FlippedHorz(Subject()), kWhite, 0x00000000);

  Save(Dir.File(c.Typed), c.FilterIndex);
  ASSERT_TRUE(Dialogs->Errors.empty()) << Dialogs->Errors[0];
  const support::TBytes bytes = FileBytes(Dir.File(c.Written));
  ASSERT_FALSE(bytes.empty()) << c.Written;
  const TPicture back = c.Kind == 'B' ? ReadBmp32(bytes) : DecodeBytes(bytes);
  ASSERT_GE(bytes.size(), 16u);
  switch (c.Kind) {
    case 'B': EXPECT_EQ(bytes[0], 'B'); break;
    case 'P': EXPECT_EQ(bytes[1], 'P'); break;
    case 'W': EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WEBPVP8L"); break;  // lossless
  }
  EXPECT_EQ(FirstDifference(back, expected), "");
  // Only the picture: no other file appeared beside it.
  EXPECT_EQ(FolderEntries(Dir.Path()), (std::vector<std::string>{"Images", c.Written, "work"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveFormat,
    ::testing::Values(TFormatCase{"PngByDefault", "out", 0, "out.png", 'P'},
                      TFormatCase{"BmpChosen", "out", 2, "out.bmp", 'B'},
                      TFormatCase{"WebpChosen", "out", 3, "out.webp", 'W'},
                      TFormatCase{"TypedPngWins", "out.png", 2, "out.png", 'P'},
                      TFormatCase{"TypedBmpWins", "out.BMP", 1, "out.BMP", 'B'},
                      TFormatCase{"TypedWebpWins", "out.WebP", 1, "out.WebP", 'W'},
                      TFormatCase{"OtherExtensionKeptAndFormatAdded", "out.v2", 2, "out.v2.bmp", 'B'}),
    support::CaseName);

TEST_F(SaveFormat, DialogOffersPngFirstFromTheLoadFolder) {
  LoadSubject();
  Dialogs->CancelSave();
  Key('S');
  ASSERT_EQ(Dialogs->SaveRequests.size(), 1u);
  const TSaveDialogParams& p = Dialogs->SaveRequests[0];
  // The English sources: the suite runs in the C locale.
  EXPECT_EQ(p.Filter, "PNG image|*.png|BMP image (32-bit)|*.bmp|WebP image (lossless)|*.webp");
  EXPECT_EQ(p.FilterIndex, 1);
  EXPECT_EQ(p.InitialDir, Dir.File("Images"));
  EXPECT_EQ(p.FileName, "subject.png");
  // Cancelled: nothing written.
  EXPECT_EQ(FolderEntries(Dir.File("Images")), (std::vector<std::string>{"subject.png"}));
}

// The encoded file goes straight to the disk: the one picture-sized buffer a save makes is the
// render of what is shown, whatever the format.
TEST_F(SaveFormat, HoldsOneRenderAndNoWholeFile) {
  const TPicture big = [] {
    TPicture p(640, 480);
    uint32_t s = 7;
    for (uint32_t& c : p.Px) c = 0xFF000000u | ((s = s * 1664525u + 1013904223u) >> 8);
    return p;
  }();
  Load(Dir.Write("Images/noise.png", support::MakePng(big)));
  // The picture itself, not a snapshot of a selection.
  Container->DeSelectAllCtrls();
  for (const char* name : {"a.png", "a.bmp"}) {
    SCOPED_TRACE(name);
    const uint64_t before = test::PixelBytesAllocated();
    Save(Dir.File(name));
    EXPECT_EQ(test::PixelBytesAllocated() - before, 4u * 640u * 480u);
    EXPECT_EQ(FirstDifference(name[2] == 'p' ? DecodeBytes(FileBytes(Dir.File(name))) : ReadBmp32(FileBytes(Dir.File(name))), big), "");
  }
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST_F(SaveFormat, NothingLoadedNoDialog) {
  Key('S');
  EXPECT_TRUE(Dialogs->SaveRequests.empty());
}

TEST_F(SaveFormat, ResizedPictureAtItsShownSize) {
  LoadSubject();
  MirrorHorz();
  Element()->SetBounds(0, 0, 30, 20);
  ClickSwatch();
  const TPicture shown = ElementPixels();
  ASSERT_EQ(shown.W, 30);
  ASSERT_EQ(shown.At(0, 19), 0x00000000u);  // the background made transparent at that size

  Save(Dir.File("big.png"));
  EXPECT_EQ(FirstDifference(DecodeBytes(FileBytes(Dir.File("big.png"))), shown), "");
}

TEST_F(SaveFormat, SelectionSnapshotOrElseTheFirstElement) {
  // Two pictures: the loaded one, and one more put on the container as a host program could.
  LoadSubject();
  TPicture other(4, 3, 0xFF0000FF);
  other.At(0, 0) = 0x4000FF00;
  auto* second = new TkaGPResizeImage(Form);
  second->SetParent(Container);
  second->LoadFromFile(Dir.Write("other.png", support::MakePng(other)));
  second->SetBounds(5, 3, 4, 3);
  test::ProcessPending();
  ASSERT_EQ(Container->CtrlList()->Count(), 2);

  Key('A');  // both selected: the snapshot spans 9 x 6, the second drawn over the first
  Save(Dir.File("both.png"));
  TPicture expected(9, 6, 0);
  const TPicture s = Subject();
  for (int y = 0; y < s.H; ++y)
    for (int x = 0; x < s.W; ++x) expected.At(x, y) = s.At(x, y);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) expected.At(5 + x, 3 + y) = other.At(x, y);
  // The half-transparent corner lies over the subject's white: blended there, checked apart.
  const TPicture both = DecodeBytes(FileBytes(Dir.File("both.png")));
  ASSERT_EQ(both.W, 9);
  ASSERT_EQ(both.H, 6);
  const uint32_t corner = both.At(5, 3);
  EXPECT_EQ(corner >> 24, 0xFFu);
  EXPECT_NE(corner, kWhite);
  expected.At(5, 3) = corner;
  EXPECT_EQ(FirstDifference(both, expected), "");

  Container->DeSelectAllCtrls();
  Save(Dir.File("first.png"));
  EXPECT_EQ(FirstDifference(DecodeBytes(FileBytes(Dir.File("first.png"))), Subject()), "");
}

// The imaging layer's own save by encoder, as a host program would call it.
TEST(SaveByEncoder, PngAndBmpFoundByMimeTypeAndWrittenExactly) {
  support::TTempDir dir;
  const TPicture p = Subject();
  std::unique_ptr<TGPBitmap> bitmap = support::ToGPBitmap(p);
  for (const char* mime : {"image/png", "image/bmp"}) {
    SCOPED_TRACE(mime);
    CLSID clsid;
    ASSERT_GE(GetEncoderClsid(mime, clsid), 0);
    const std::string path = dir.File("by-clsid");
    ASSERT_EQ(bitmap->Save(path, clsid), Ok);
    const support::TBytes bytes = FileBytes(path);
    EXPECT_EQ(FirstDifference(std::string(mime) == "image/png" ? DecodeBytes(bytes) : ReadBmp32(bytes), p), "");
    // A folder in the way: refused, and the folder left as it was.
    std::filesystem::create_directory(dir.File("folder"));
    EXPECT_NE(bitmap->Save(dir.File("folder"), clsid), Ok);
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder")));
  }
  EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"by-clsid", "folder"}));
}

// Root passes every permission check: the save then runs as nobody, as an ordinary user would.
class TAsNobody {
 public:
  TAsNobody() : FWasRoot(::geteuid() == 0) {
    if (FWasRoot && ::seteuid(65534) != 0) ADD_FAILURE() << "seteuid";
  }
  ~TAsNobody() {
    if (FWasRoot && ::seteuid(0) != 0) ADD_FAILURE() << "seteuid back";
  }

 private:
  bool FWasRoot;
};

struct TFailCase {
  const char* Name;
  bool ReadOnlyFolder;  // else: the target name is a folder
};

class SaveFailure : public apptest::KeepFixture, public ::testing::WithParamInterface<TFailCase> {};

TEST_P(SaveFailure, LeavesTheOldFileAndNoTemporaryFile) {
  namespace fs = std::filesystem;
  LoadSubject();
  const std::string dir = Dir.File("out");
  const support::TBytes old = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};
  Dir.Write("out/picture.png", old);
  Dir.Write("out/shot.png/inside.txt", old);
  std::string target = dir + (GetParam().ReadOnlyFolder ? "/picture.png" : "/shot.png");
  const std::vector<std::string> before = FolderEntries(dir);
  for (const std::string& d : {Dir.Path(), dir}) fs::permissions(d, fs::perms(0755));
  if (GetParam().ReadOnlyFolder) fs::permissions(dir, fs::perms(0555));
  {
    TAsNobody nobody;
    Save(target);
  }
  fs::permissions(dir, fs::perms(0755));

  ASSERT_EQ(Dialogs->Errors.size(), 1u);
  EXPECT_EQ(Dialogs->Errors[0].rfind("Cannot create file \"" + target + "\". ", 0), 0u) << Dialogs->Errors[0];
  EXPECT_EQ(FolderEntries(dir), before);
  EXPECT_EQ(FileBytes(dir + "/picture.png"), old);
  EXPECT_EQ(FolderEntries(dir + "/shot.png"), (std::vector<std::string>{"inside.txt"}));
  // The program goes on: the picture is still there to save elsewhere.
  Save(Dir.File("elsewhere.png"));
  EXPECT_EQ(FirstDifference(DecodeBytes(FileBytes(Dir.File("elsewhere.png"))), Subject()), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveFailure,
                         ::testing::Values(TFailCase{"FolderWithoutWritePermission", true},
                                           TFailCase{"TargetIsAFolder", false}),
                         support::CaseName);

// Targets a trusted desktop program does not write over, and a limit on the file's size: the
// error box, the old file byte for byte, nothing left beside it, and the program goes on.
struct TRefusedCase {
  const char* Name;
  std::function<void(const std::string& APath)> Prepare;
  bool Limit;  // a file-size limit far below the picture's size
};

class SaveRefused : public apptest::KeepFixture, public ::testing::WithParamInterface<TRefusedCase> {};

TEST_P(SaveRefused, ErrorBoxAndTheOldFileStays) {
  const TRefusedCase& c = GetParam();
  if (!c.Prepare && !c.Limit) GTEST_SKIP();
  // Noise does not compress: the PNG is far larger than the limit.
  TPicture noise(64, 64);
  uint32_t seed = 1;
  for (uint32_t& px : noise.Px) px = 0xFF000000u | ((seed = seed * 1664525u + 1013904223u) >> 8);
  Load(Dir.Write("Images/noise.png", support::MakePng(noise)));
  const support::TBytes old = {'o', 'l', 'd'};
  const std::string target = Dir.Write("out/picture.png", old);
  if (c.Prepare) c.Prepare(target);
  const std::vector<std::string> before = FolderEntries(Dir.File("out"));
  struct rlimit was {};
  ::getrlimit(RLIMIT_FSIZE, &was);
  if (c.Limit) {
    struct rlimit small = was;
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  Save(target);
  ::setrlimit(RLIMIT_FSIZE, &was);
  ::chmod(target.c_str(), 0644);
  ASSERT_EQ(Dialogs->Errors.size(), 1u);
  EXPECT_EQ(Dialogs->Errors[0].rfind("Cannot create file \"" + target + "\". ", 0), 0u) << Dialogs->Errors[0];
  if (c.Limit) {
    EXPECT_NE(Dialogs->Errors[0].find("File too large"), std::string::npos) << Dialogs->Errors[0];
  }
  EXPECT_EQ(FileBytes(target), old);
  EXPECT_EQ(FolderEntries(Dir.File("out")), before);
  Save(Dir.File("elsewhere.png"));
  EXPECT_EQ(FirstDifference(DecodeBytes(FileBytes(Dir.File("elsewhere.png"))), noise), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveRefused,
    ::testing::Values(TRefusedCase{"WriteProtected", [](const std::string& P) { ::chmod(P.c_str(), 0444); }, false},
                      TRefusedCase{"AnotherUsersFile",
                                   ::geteuid() == 0 ? std::function<void(const std::string&)>(
                                                          [](const std::string& P) {
                                                            ASSERT_EQ(::chown(P.c_str(), 4242, 4242), 0);
                                                          })
                                                    : nullptr,
                                   false},
                      TRefusedCase{"FileSizeLimit", nullptr, true}),
    support::CaseName);

TEST_F(SaveFormat, ThroughASymbolicLinkAndUnderTheLongestName) {
  namespace fs = std::filesystem;
  LoadSubject();
  Dir.Write("real/picture.png", {'o', 'l', 'd'});
  fs::create_symlink(Dir.File("real/picture.png"), Dir.File("link.png"));
  Save(Dir.File("link.png"));
  EXPECT_TRUE(fs::is_symlink(Dir.File("link.png")));
  EXPECT_EQ(FirstDifference(DecodeBytes(FileBytes(Dir.File("real/picture.png"))), Subject()), "");
  const std::string longest = std::string(251, 'n') + ".png";
  Save(Dir.File(longest));
  EXPECT_EQ(FirstDifference(DecodeBytes(FileBytes(Dir.File(longest))), Subject()), "");
  EXPECT_TRUE(Dialogs->Errors.empty());
}

}  // namespace
}  // namespace ka
