// Every file of the shared picture corpus through the load path and a paint: nothing may
// crash or hang; the figures per folder are printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "tests/app/app_test_util.h"
#include "tests/support/files.h"

namespace ka {
namespace {

namespace fs = std::filesystem;

using support::CorpusDir;

bool IsPicture(const fs::path& P) {
  std::string ext = P.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext == ".bmp" || ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".gif" || ext == ".dib";
}

struct TTally {
  int Loaded = 0, Empty = 0, Errors = 0;
  std::vector<std::string> NotLoaded;
};

class CorpusLoad : public apptest::AppFixture {};

TEST_F(CorpusLoad, EveryFileLoadsEmptiesOrReports) {
  const fs::path root = CorpusDir();
  if (!fs::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;

  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file() && IsPicture(entry.path())) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());

  std::map<std::string, TTally> tally;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    const std::string folder = fs::relative(file.parent_path(), root).string();
    TTally& t = tally[folder];
    const size_t errorsBefore = Dialogs->Errors.size();
    Load(file.string());
    // The picture as painted on the container; a failure here would be a crash, not a figure.
    std::unique_ptr<TGPBitmap> shot = test::Render(Form);
    ASSERT_TRUE(shot);

    TkaGPResizeImage* e = Element();
    ASSERT_NE(e, nullptr);
    std::unique_ptr<TGPBitmap> bmp = e->GPBitmap();
    if (Dialogs->Errors.size() > errorsBefore) {
      ++t.Errors;
      t.NotLoaded.push_back(file.filename().string() + " (" + Dialogs->Errors.back() + ")");
    } else if (bmp && bmp->GetWidth() > 0 && bmp->GetHeight() > 0) {
      ++t.Loaded;
      EXPECT_EQ(e->BoundsRect(), Bounds(0, 0, int(bmp->GetWidth()), int(bmp->GetHeight())));
    } else {
      ++t.Empty;
      t.NotLoaded.push_back(file.filename().string() + " (empty)");
      EXPECT_EQ(e->BoundsRect(), Bounds(0, 0, 0, 0));
    }
  }

  std::cout << "corpus " << root.string() << ": " << files.size() << " files\n";
  for (const auto& [folder, t] : tally) {
    std::cout << "  " << folder << ": loaded " << t.Loaded << ", empty " << t.Empty << ", error " << t.Errors << "\n";
    for (const std::string& n : t.NotLoaded) std::cout << "      " << n << "\n";
  }

  // Files that every reader must read: the well-formed BMPs and every PNG that is not one of
  // the deliberately corrupt x*.png.
  for (const fs::path& file : files) {
    const std::string folder = fs::relative(file.parent_path(), root).string();
    const std::string name = file.filename().string();
    const bool mustRead = folder == "bmp/g" || (folder == "png" && name[0] != 'x');
    if (!mustRead) continue;
    for (const std::string& n : tally[folder].NotLoaded)
      EXPECT_NE(n.rfind(name + " (", 0), 0u) << folder << "/" << n << " should load";
  }
}

}  // namespace
}  // namespace ka
