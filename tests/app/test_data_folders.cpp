// Where the window finds its texture and starts its first open dialog: beside the current
// directory first (the staged build), then in the installed data folder beside the program's own
// (an installed program started from anywhere), then the user's Pictures folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/Files.h"
#include "tests/app/app_test_util.h"

namespace ka {
namespace {

constexpr uint32_t kHere = 0xFF2080C0;       // the texture in the current directory
constexpr uint32_t kInstalled = 0xFFC08020;  // the installed one

enum TTexture { txNone, txHere, txInstalled, txBroken };
enum TDir { dBeside, dInstalled, dPictures };

struct TLayout {
  const char* Name;
  TTexture HereTexture;       // in the current directory Root/work/bin
  bool BesideImages;          // Root/Images, two levels up
  TTexture InstalledTexture;  // Root/usr/share/kaResize, beside the program's Root/usr/bin
  bool InstalledImages;       // Root/usr/share/kaResize/Images
  bool UserPictures;          // Root/home/Pictures
  uint32_t ShownTexture;      // 0: none, the container's white
  TDir FirstDir;
};

const TLayout kLayouts[] = {
    {"staged build", txHere, true, txInstalled, true, true, kHere, dBeside},
    {"installed, started elsewhere", txNone, false, txInstalled, true, true, kInstalled, dInstalled},
    {"texture here, no pictures beside", txHere, false, txInstalled, true, true, kHere, dInstalled},
    {"pictures beside, no texture here", txNone, true, txInstalled, true, true, kInstalled, dBeside},
    // A file that is there but unreadable is still the one taken, and skipped.
    {"broken texture here", txBroken, true, txInstalled, true, true, 0, dBeside},
    {"broken installed texture", txNone, false, txBroken, true, true, 0, dInstalled},
    {"nothing installed", txNone, false, txNone, false, true, 0, dPictures},
    // Nothing anywhere: ../../Images as before, though it does not exist.
    {"no pictures anywhere", txNone, false, txNone, false, false, 0, dBeside},
};

// Sets an environment variable while it lives.
class TEnv {
 public:
  TEnv(const char* AName, const std::string& AValue) : FName(AName) {
    if (const char* old = std::getenv(AName)) FOld = old;
    ::setenv(AName, AValue.c_str(), 1);
  }
  ~TEnv() {
    if (FOld)
      ::setenv(FName, FOld->c_str(), 1);
    else
      ::unsetenv(FName);
  }

 private:
  const char* FName;
  std::optional<std::string> FOld;
};

void WriteTexture(const support::TTempDir& ADir, const std::string& AName, TTexture AKind) {
  if (AKind == txHere || AKind == txInstalled)
    ADir.Write(AName, support::MakeBmp(support::TPicture(4, 4, AKind == txHere ? kHere : kInstalled), 24));
  else if (AKind == txBroken)
    ADir.Write(AName, {'B', 'M', 0, 0});
}

TEST(DataFolders, TextureAndFirstPictureFolderFollowTheLookupOrder) {
  for (const TLayout& c : kLayouts) {
    SCOPED_TRACE(c.Name);
    support::TTempDir root;
    std::filesystem::create_directories(root.File("work/bin"));
    std::filesystem::create_directories(root.File("usr/bin"));
    std::filesystem::create_directories(root.File("home/.config"));
    WriteTexture(root, "work/bin/backTexture_01.bmp", c.HereTexture);
    WriteTexture(root, "usr/share/kaResize/backTexture_01.bmp", c.InstalledTexture);
    if (c.BesideImages) std::filesystem::create_directories(root.File("Images"));
    if (c.InstalledImages) std::filesystem::create_directories(root.File("usr/share/kaResize/Images"));
    if (c.UserPictures) std::filesystem::create_directories(root.File("home/Pictures"));
    const std::string dirs[] = {root.File("Images"), root.File("usr/share/kaResize/Images"),
                                root.File("home/Pictures")};

    TEnv home("HOME", root.File("home"));
    TEnv config("XDG_CONFIG_HOME", root.File("home/.config"));
    test::TProgramDir program(root.File("usr/bin"));
    support::TCurrentDir cwd(root.File("work/bin"));
    test::TScriptedDialogs dialogs;
    auto form = std::make_unique<TForm1>(nullptr);
    form->DoCreate();
    form->Show();
    test::ProcessPending();
    TkaContainerPanel* container = form->BackCtrl();
    ASSERT_NE(container, nullptr);

    const support::TPicture shown = support::Pixels(*test::Render(container));
    EXPECT_EQ(shown.At(10, 10), c.ShownTexture ? c.ShownTexture : 0xFFFFFFFFu);
    dialogs.CancelOpen();
    test::Click(form->Button1, 10, 10);
    ASSERT_EQ(dialogs.OpenRequests.size(), 1u);
    EXPECT_EQ(dialogs.OpenRequests[0].InitialDir, dirs[c.FirstDir]);
    EXPECT_TRUE(dialogs.Errors.empty());
    form.reset();
    test::ProcessPending();
  }
}

TEST(DataFolders, ProgramDirIsTheExecutablesFolder) {
  EXPECT_EQ(ProgramDir(), std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
  {
    test::TProgramDir fake("/opt/somewhere/bin");
    EXPECT_EQ(InstalledDataDir(), "/opt/somewhere/share/kaResize");
  }
  EXPECT_EQ(ProgramDir(), std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
}

}  // namespace
}  // namespace ka
