/*
 * Turns the program's arguments into a TCommandLine and carries out a cut-out without a window.
 * ParseCommandLine refuses bad usage before a picture is read, so RunCutOut can count on having an
 * input and an output name. Each picture is read, cloned, cut out, perhaps trimmed, encoded in
 * memory and then written. Failures with one file travel as exceptions to the loop in RunCutOut,
 * which reports them and goes on with the next input.
 */
#include "app/CommandLine.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "components/kaGPResizeImage.h"
#include "platform/Files.h"

namespace ka {

namespace {

// The stream is a parameter because help asked for goes to AOut, while after a usage error the
// same text follows the message on AErr.
void Usage(std::ostream& AStream) {
  AStream << "Usage: kaResize [FILE]\n"
             "       kaResize --cut-out [--tolerance T] [--region touching|everywhere]\n"
             "                [--edges soft|hard] [--trim] INPUT... -o OUTPUT\n"
             "Shows a picture (.bmp, .png, .jpg, .gif) to move, resize, mirror and recolour.\n"
             "FILE is opened once the window is shown.\n\n"
             "  --help     show this help and exit\n"
             "  --version  show the version and exit\n\n"
             "--cut-out makes the background of each INPUT transparent, without a window: the\n"
             "colour of its bottom-left pixel and the colours near it, as the tool bar does.\n"
             "  --tolerance T  0 to 100 (default " << kDefaultCutTolerance << "); 0 takes exactly that colour\n"
             "  --region R     touching: the background connected to the border (default);\n"
             "                 everywhere: every pixel of that colour\n"
             "  --edges E      soft: edges get partial transparency, the background's tint taken\n"
             "                 out (default); hard: a pixel is cleared or kept\n"
             "  --trim         crop to what is not transparent\n"
             "  -o OUTPUT      the file to write, PNG with transparency (BMP when it ends in .bmp);\n"
             "                 a folder for several INPUTs (made if need be), each written as NAME.png\n"
             "Exit status: 0 done, 1 when any file failed, 2 for bad usage.\n";
}

}  // namespace

// Two passes: the first only finds out whether this is a cut-out, the second reads the arguments
// in order and stops at the first error, --help or --version.
TCommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& AOut, std::ostream& AErr) {
  TCommandLine r;
  bool options = true;
  // Returns a copy of r with exit code 2, so a caller can report and leave in one statement.
  auto bad = [&](const String& AMessage) {
    AErr << "kaResize: " << AMessage << "\n";
    Usage(AErr);
    r.ExitCode = 2;
    return r;
  };
  // Found ahead of the main loop, so that "--trim a.png --cut-out" works as well as the other
  // order. The scan ends at "--": in "kaResize -- --cut-out" the last word is a file name.
  for (int i = 1; i < argc; ++i)
    if (argv[i] && String(argv[i]) == "--") break;
    else if (argv[i] && String(argv[i]) == "--cut-out") r.CutOut = true;
  // Set before the options are read, so that an explicit --tolerance replaces it.
  if (r.CutOut) r.Cut.Tolerance = kDefaultCutTolerance;
  for (int i = 1; i < argc; ++i) {
    const String a = argv[i] ? argv[i] : "";
    // The value of an option that takes one.
    auto value = [&](String& AValue) {
      // On success i moves on, so the main loop does not see the value again. The next argument is
      // taken whatever it looks like: "-o --trim" names a file "--trim".
      if (i + 1 >= argc || !argv[i + 1]) return false;
      AValue = argv[++i];
      return true;
    };
    // The first pass has dealt with it; without this branch it would end as an unknown option.
    if (options && r.CutOut && a == "--cut-out") {
      continue;
    } else if (options && r.CutOut && a == "--tolerance") {
      String v;
      if (!value(v)) return bad("--tolerance needs a number from 0 to 100");
      char* end = nullptr;
      const long t = std::strtol(v.c_str(), &end, 10);
      // An empty text needs its own test, since strtol gives 0 for it and leaves end at the
      // terminator. "12x" fails because end stops at the x; a number too large for long comes back
      // as LONG_MAX and fails the range.
      if (v.empty() || *end || t < 0 || t > 100) return bad("--tolerance takes a number from 0 to 100, not '" + v + "'");
      r.Cut.Tolerance = int(t);
    } else if (options && r.CutOut && a == "--region") {
      String v;
      if (!value(v) || (v != "touching" && v != "everywhere")) return bad("--region takes touching or everywhere");
      r.Cut.Region = v == "touching" ? TCutRegion::Touching : TCutRegion::Everywhere;
    } else if (options && r.CutOut && a == "--edges") {
      String v;
      if (!value(v) || (v != "soft" && v != "hard")) return bad("--edges takes soft or hard");
      r.Cut.Edges = v == "soft" ? TCutEdges::Soft : TCutEdges::Hard;
    } else if (options && r.CutOut && a == "--trim") {
      r.Trim = true;
    } else if (options && r.CutOut && (a == "-o" || a == "--output")) {
      if (!value(r.Output) || r.Output.empty()) return bad(a + " needs the file or folder to write");
    } else if (!options && r.CutOut) {
      // Tested before the "--" branch, so a second "--" in a cut-out is an input name.
      r.Inputs.push_back(a);
    } else if (options && a == "--") {
      options = false;
    } else if (options && (a == "--help" || a == "-h")) {
      Usage(AOut);
      r.ExitCode = 0;
      return r;
    } else if (options && a == "--version") {
      AOut << "kaResize " << kProgramVersion << "\n";
      r.ExitCode = 0;
      return r;
    } else if (options && a.size() > 1 && a[0] == '-') {
      // A lone "-" is a file name, hence the size test. The cut-out's options also end here when
      // --cut-out is not given, because their branches ask for r.CutOut.
      AErr << "kaResize: unknown option '" << a << "'\n";
      Usage(AErr);
      r.ExitCode = 2;
      return r;
    } else if (r.CutOut) {
      r.Inputs.push_back(a);
    } else if (r.FileName.empty()) {
      r.FileName = a;
    } else {
      AErr << "kaResize: only one FILE can be opened\n";
      Usage(AErr);
      r.ExitCode = 2;
      return r;
    }
  }
  // Checked only after the loop, as -o and the inputs may come in either order.
  if (r.CutOut) {
    if (r.Inputs.empty()) return bad("--cut-out needs at least one INPUT");
    if (r.Output.empty()) return bad("--cut-out needs -o OUTPUT");
    // A folder that does not exist yet is made; a file, or a picture's name, is no folder.
    std::error_code ec;
    const String ext = LowerCase(ExtractFileExt(r.Output));
    // What exists must be a folder; for what does not, the extension decides: two inputs with a
    // new "out.png" are refused, with a new "out" they pass. A single input skips this, as its
    // output may be a file or a folder.
    if (r.Inputs.size() > 1 &&
        (std::filesystem::exists(r.Output, ec) ? !std::filesystem::is_directory(r.Output, ec)
                                               : ext == ".png" || ext == ".bmp"))
      return bad("with several INPUTs, -o must name a folder: '" + r.Output + "' is none");
  }
  // ExitCode is still -1 here, for a cut-out too; CutOut tells the two kinds of run apart.
  return r;
}

namespace {

// The picture of one file cut out, trimmed when asked; raises with the reason it cannot be.
std::unique_ptr<TGPBitmap> CutOutFile(const String& AInput, const TCommandLine& ACommand) {
  // Read as the window's load command reads it, so that the same file gives the same pixels.
  TkaGPResizeImage reader(nullptr);
  reader.LoadFromFile(AInput);
  const std::shared_ptr<TkaGPPicture> picture = reader.SharedPicture();
  if (!picture->Bitmap || picture->Bitmap->GetWidth() == 0 || picture->Bitmap->GetHeight() == 0)
    throw EFOpenError("not a picture that can be read");
  // The cut-out writes into the pixels in place, so it works on a copy and leaves the shared
  // picture as it was read.
  std::unique_ptr<TGPBitmap> bitmap = picture->Bitmap->Clone();
  if (!bitmap) throw EOutOfResources("not enough memory");
  if (!CutOut(*bitmap, CutBackground(*bitmap), ACommand.Cut)) throw EOutOfResources("the pixels cannot be reached");
  if (ACommand.Trim) {
    // Pixels with any alpha above 0 count as kept. With content in columns 10 to 59 and rows 5 to
    // 44 the rectangle is (10, 5, 60, 45), a picture of 50 x 40. An empty rectangle, as for a
    // fully transparent picture, leaves the size alone.
    const TRect kept = OpaqueBounds(*bitmap);
    if (!kept.IsEmpty() && !(kept == TRect(0, 0, int(bitmap->GetWidth()), int(bitmap->GetHeight())))) {
      std::unique_ptr<TGPBitmap> cropped = CroppedCopy(*bitmap, kept);
      if (!cropped) throw EOutOfResources("not enough memory to trim");
      bitmap = std::move(cropped);
    }
  }
  return bitmap;
}

}  // namespace

int RunCutOut(const TCommandLine& ACommand, std::ostream& AErr) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The folder is looked for first because create_directories also returns false when there was
  // nothing to make.
  if (ACommand.Inputs.size() > 1 && !fs::is_directory(ACommand.Output, ec) &&
      !fs::create_directories(ACommand.Output, ec)) {
    AErr << "kaResize: " << ACommand.Output << ": cannot make the folder: " << ec.message() << "\n";
    return 1;
  }
  // Asked after the folder may have been made. It also holds for a single input whose output is an
  // existing folder.
  const bool toFolder = fs::is_directory(ACommand.Output, ec);
  std::map<String, String> written;  // output -> the input it came from
  int failed = 0;
  for (const String& input : ACommand.Inputs) {
    // "a/cat.jpg" becomes "cat.png" in the folder.
    const String output =
        toFolder ? (fs::path(ACommand.Output) / fs::path(input).filename().replace_extension(".png")).string()
                 : ACommand.Output;
    try {
      // "a/cat.jpg" and "b/cat.bmp" both lead to "cat.png"; emplace keeps the first entry, and the
      // second input fails instead of replacing the first one's result.
      if (auto [it, fresh] = written.emplace(output, input); !fresh)
        throw EFCreateError("would overwrite \"" + output + "\", written from " + it->second);
      std::unique_ptr<TGPBitmap> bitmap;
      try {
        bitmap = CutOutFile(input, ACommand);
      } catch (const std::exception& e) {
        throw EFOpenError(String("cannot read it: ") + e.what());
      }
      // Only a single output file can be a BMP, since names made for a folder end in .png. Any
      // other extension gets PNG data.
      const bool bmp = LowerCase(ExtractFileExt(output)) == ".bmp";
      CLSID clsid;
      TBytesStream stream;
      if (GetEncoderClsid(bmp ? "image/bmp" : "image/png", clsid) < 0 || bitmap->Save(stream, clsid) != Ok)
        throw EFCreateError("cannot encode the picture for \"" + output + "\"");
      // Reached only with the whole picture encoded, so a failure before this leaves an existing
      // output untouched.
      WriteFileSafely(output, stream.Bytes());
    } catch (const std::exception& e) {
      AErr << "kaResize: " << input << ": " << e.what() << "\n";
      ++failed;
    }
  }
  return failed ? 1 : 0;
}

}  // namespace ka
