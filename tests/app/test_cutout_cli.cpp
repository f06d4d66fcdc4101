// The cut-out from the command line: its options, the files it writes, its errors and exit
// codes, and the same pixels as the window.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/CommandLine.h"
#include "platform/testing/ComCtrlsDriver.h"
#include "tests/app/app_test_util.h"
#include "tests/support/names.h"

namespace ka {
namespace {

namespace fs = std::filesystem;
using support::TBytes;
using support::TPicture;

// Reads in binary so no byte is translated. A file that cannot be opened gives an empty result
// instead of an error, so a missing output shows up later, when it is decoded or its size is
// checked.
TBytes ReadAll(const std::string& APath) {
  std::ifstream f(APath, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Bytes that do not decode give a default TPicture, so a comparison against it fails instead of
// dereferencing null.
TPicture Decoded(const std::string& APath) {
  std::unique_ptr<TGPBitmap> b = support::Decode(ReadAll(APath));
  return b ? support::Pixels(*b) : TPicture();
}

// A red triangle (x 4..18, y 3..12) on white, its diagonal anti-aliased, and a white dot enclosed
// in it.
TPicture Logo() {
  TPicture p(24, 16, 0xFFFFFFFF);
  for (int y = 3; y < 13; ++y)
    for (int x = 4; x < 20; ++x) {
      // The diagonal runs where x - y is 6. Row 3 is red for x 4..8 and half-tone (0xFFFF8080) at
      // x 9; row 12 is red for x 4..17 and half-tone at 18. Beyond that the white is written again
      // unchanged.
      const int d = x - y;
      const uint32_t g = d < 6 ? 0 : d > 6 ? 255 : 128;
      p.At(x, y) = 0xFFFF0000u | g << 8 | g;
    }
  // All the neighbours of this pixel are red, so a fill spreading from the corner cannot reach it.
  p.At(6, 8) = 0xFFFFFFFF;
  return p;
}

// Code stays -1 when parsing neither ends the run nor asks for a cut-out, which no real exit code
// matches.
struct TRun {
  int Code = -1;
  std::string Err;
};

// Runs parsing and the cut-out inside the test process. The argv pointers refer to the strings in
// AArgs, which is held by value and outlives both calls. Both stages write to the same err, so Err
// holds the messages of either; what goes to out is dropped.
TRun RunArgs(std::vector<std::string> AArgs) {
  std::vector<const char*> argv{"kaResize"};
  for (const std::string& a : AArgs) argv.push_back(a.c_str());
  std::ostringstream out, err;
  TRun r;
  const TCommandLine cmd = ParseCommandLine(int(argv.size()), argv.data(), out, err);
  // An exit code of 0 or more means parsing has already settled the outcome, so the cut-out must
  // not run.
  r.Code = cmd.ExitCode >= 0 ? cmd.ExitCode : cmd.CutOut ? RunCutOut(cmd, err) : -1;
  r.Err = err.str();
  return r;
}

// Counts newline characters, so a message counts as a line only once it is ended by one.
size_t Lines(const std::string& AText) { return size_t(std::count(AText.begin(), AText.end(), '\n')); }

class CutOutCommandLine : public apptest::AppFixture {
 protected:
  // Inputs go under in/, apart from the outputs, and the path of the written file is returned for
  // the command line.
  std::string Input(const std::string& AName, const TPicture& P) { return Dir.Write("in/" + AName, support::MakePng(P)); }
};

TEST_F(CutOutCommandLine, ExactSettingGivesTheWindowsSwatchAtZoom100) {
  const std::string in = Input("logo.png", Logo());
  const std::string out = Dir.File("logo-cut.png");
  // An assertion, since without the output file the comparison below would mean nothing.
  ASSERT_EQ(RunArgs({"--cut-out", "--tolerance", "0", "--edges", "hard", "--region", "everywhere", in, "-o", out}).Code, 0);
  Load(in);
  ClickSwatch();
  EXPECT_EQ(support::FirstDifference(Decoded(out), ElementPixels()), "");
}

TEST_F(CutOutCommandLine, DefaultsAreTheWindowsForToleranceAbove0) {
  const std::string in = Input("logo.png", Logo());
  const std::string out = Dir.File("logo-cut.png");
  ASSERT_EQ(RunArgs({"--cut-out", in, "-o", out}).Code, 0);
  const TPicture cli = Decoded(out);
  // Compares the whole value: a cleared pixel has its colour zeroed too, not just its alpha.
  EXPECT_EQ(cli.At(0, 0), 0x00000000u);
  EXPECT_EQ(cli.At(6, 8), 0xFFFFFFFFu);  // enclosed: stays

  Load(in);
  // Only the slider is moved. The region list stays at its initial entry, so this also ties the
  // command line's default region to the window's.
  test::StepTrackBar(Form->TrackBar1, kDefaultCutTolerance);
  ClickSwatch();
  EXPECT_EQ(support::FirstDifference(cli, ElementPixels()), "");
}

TEST_F(CutOutCommandLine, WritesBmpForBmpAndOneFileEachIntoAFolder) {
  const std::string a = Input("a.png", Logo());
  const std::string b = Input("b.png", TPicture(5, 4, 0xFF00FF00));
  const std::string bmp = Dir.File("a.bmp");
  ASSERT_EQ(RunArgs({"--cut-out", a, "-o", bmp}).Code, 0);
  const TBytes bytes = ReadAll(bmp);
  // Guards the reads at fixed offsets below; offset 28 is 14 bytes of file header plus 14 into the
  // info header.
  ASSERT_GT(bytes.size(), 30u);
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[28], 32);  // bits per pixel: the alpha is kept
  EXPECT_EQ(Decoded(bmp).At(0, 0) >> 24, 0u);

  fs::create_directories(Dir.File("out"));
  ASSERT_EQ(RunArgs({"--cut-out", "--trim", a, b, "-o", Dir.File("out")}).Code, 0);
  const TPicture ta = Decoded(Dir.File("out/a.png"));
  // The half-tone pixel at x 18 in row 12 is kept, at least partly opaque, so the width is 18 - 4
  // + 1 = 15; the height is 12 - 3 + 1 = 10.
  EXPECT_EQ(ta.W, 15);  // trimmed to the red triangle
  EXPECT_EQ(ta.H, 10);
  // All green: all background, nothing left to trim it to.
  const TPicture tb = Decoded(Dir.File("out/b.png"));
  EXPECT_EQ(tb.W, 5);
  EXPECT_EQ(tb.At(2, 2), 0x00000000u);
}

TEST_F(CutOutCommandLine, EachFailedFileIsOneLineAndTheOthersAreWritten) {
  const std::string good = Input("good.png", Logo());
  // Named as a PNG but holding plain text, so it exists and fails on its content, unlike
  // missing.png.
  const std::string text = Dir.Write("in/notes.png", TBytes{'h', 'e', 'l', 'l', 'o'});
  fs::create_directories(Dir.File("out"));
  const TRun r = RunArgs({"--cut-out", good, Dir.File("in/missing.png"), text, "-o", Dir.File("out")});
  EXPECT_EQ(r.Code, 1);
  EXPECT_EQ(Lines(r.Err), 2u) << r.Err;
  EXPECT_NE(r.Err.find("missing.png"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("notes.png"), std::string::npos) << r.Err;
  EXPECT_TRUE(fs::exists(Dir.File("out/good.png")));

  // With a single input the missing folders of the output path are not created, in contrast to
  // several inputs below.
  const TRun unwritable = RunArgs({"--cut-out", good, "-o", Dir.File("no/such/folder/x.png")});
  EXPECT_EQ(unwritable.Code, 1);
  EXPECT_EQ(Lines(unwritable.Err), 1u) << unwritable.Err;

  // Several into a folder not made yet: it is made. Where it cannot be, that is one line.
  const std::string other = Input("other.png", Logo());
  EXPECT_EQ(RunArgs({"--cut-out", good, other, "-o", Dir.File("new/folder")}).Code, 0);
  EXPECT_TRUE(fs::exists(Dir.File("new/folder/good.png")));
  EXPECT_TRUE(fs::exists(Dir.File("new/folder/other.png")));
  // good.png is a file, so no folder can be made under it. The failure is reported once for the
  // run, not once for each of the two inputs.
  const TRun blocked = RunArgs({"--cut-out", good, other, "-o", Dir.File("in/good.png/sub")});
  EXPECT_EQ(blocked.Code, 1);
  EXPECT_EQ(Lines(blocked.Err), 1u) << blocked.Err;
}

struct TUsageCase {
  const char* Name;
  std::vector<std::string> Args;
};

class CutOutUsage : public ::testing::TestWithParam<TUsageCase> {};

// Code 2 with the usage text sets a bad command line apart from a file that failed, which gives 1.
TEST_P(CutOutUsage, IsBadUsage) {
  const TRun r = RunArgs(GetParam().Args);
  EXPECT_EQ(r.Code, 2);
  EXPECT_NE(r.Err.find("Usage:"), std::string::npos) << r.Err;
}

// Each case breaks one rule. 101 is one past the top of the range, "5x" starts with a valid number
// but has a tail, and the missing value needs --tolerance to come last. KA_PROGRAM serves as a
// file that exists and has no picture's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, CutOutUsage,
    ::testing::Values(TUsageCase{"ToleranceAbove100", {"--cut-out", "--tolerance", "101", "a.png", "-o", "b.png"}},
                      TUsageCase{"ToleranceNotANumber", {"--cut-out", "--tolerance", "5x", "a.png", "-o", "b.png"}},
                      TUsageCase{"ToleranceMissing", {"--cut-out", "a.png", "-o", "b.png", "--tolerance"}},
                      TUsageCase{"UnknownRegion", {"--cut-out", "--region", "inside", "a.png", "-o", "b.png"}},
                      TUsageCase{"UnknownEdges", {"--cut-out", "--edges", "fuzzy", "a.png", "-o", "b.png"}},
                      TUsageCase{"NoOutput", {"--cut-out", "a.png"}},
                      TUsageCase{"NoInput", {"--cut-out", "-o", "b.png"}},
                      TUsageCase{"SeveralInputsIntoAPicturesName", {"--cut-out", "a.png", "b.png", "-o", "c.png"}},
                      TUsageCase{"SeveralInputsIntoAnExistingFile", {"--cut-out", "a.png", "b.png", "-o", KA_PROGRAM}},
                      TUsageCase{"CutOutOptionWithoutCutOut", {"--tolerance", "5", "a.png"}}),
    support::CaseName);

// Calls the parser directly because RunArgs discards the standard output, where the help is
// expected.
TEST(CutOutHelp, ListsTheCutOut) {
  std::ostringstream out, err;
  const char* argv[] = {"kaResize", "--help"};
  EXPECT_EQ(ParseCommandLine(2, argv, out, err).ExitCode, 0);
  for (const char* s : {"--cut-out", "--tolerance", "--region", "--edges", "--trim", "-o OUTPUT"})
    EXPECT_NE(out.str().find(s), std::string::npos) << s;
}

// The program itself, with no display and no toolkit platform named: it must not need one.
TEST(CutOutProgram, RunsWithoutADisplay) {
  support::TTempDir dir;
  const std::string in = dir.Write("in.png", support::MakePng(Logo()));
  const std::string out = dir.File("out.png");
  // The single quotes keep paths with spaces whole, and 2>&1 is needed because popen captures
  // standard output only.
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" KA_PROGRAM "' --cut-out '" +
                              in + "' -o '" + out + "' 2>&1";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string output;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) output += buf;
  // Called after reading to the end, so the program is not cut off while writing. A status of 0
  // means a normal exit with code 0; a death by signal would be non-zero as well.
  const int status = pclose(p);
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output, "");
  EXPECT_EQ(Decoded(out).At(0, 0), 0x00000000u);
}

}  // namespace
}  // namespace ka
