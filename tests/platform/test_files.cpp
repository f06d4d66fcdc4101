// Safe file writing (replace in one step, keep the mode, leave nothing behind) and the parts of
// a file name.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/testing/TestDriver.h"
#include "tests/support/files.h"

namespace ka {
namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& APath) {
  std::ifstream f(APath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

mode_t Mode(const std::string& APath) {
  struct stat st {};
  ::stat(APath.c_str(), &st);
  return st.st_mode & 07777;
}

void Write(const std::string& APath, const std::string& AText) {
  WriteFileSafely(APath, reinterpret_cast<const uint8_t*>(AText.data()), AText.size());
}

TEST(WriteFileSafely, NewFileGetsTheUsualModeAndNothingElseIsLeft) {
  support::TTempDir dir;
  const mode_t old = ::umask(027);
  Write(dir.File("new.png"), "first");
  ::umask(old);
  EXPECT_EQ(Read(dir.File("new.png")), "first");
  EXPECT_EQ(Mode(dir.File("new.png")), mode_t(0640));
  EXPECT_EQ(support::FolderEntries(dir.Path()), (std::vector<std::string>{"new.png"}));
}

TEST(WriteFileSafely, ReplacementKeepsTheOldModeAndAnotherName) {
  support::TTempDir dir;
  Write(dir.File("a.png"), "a longer first content");
  ::chmod(dir.File("a.png").c_str(), 0604);
  Write(dir.File("a.png"), "short");
  EXPECT_EQ(Read(dir.File("a.png")), "short");  // nothing of the longer content is left
  EXPECT_EQ(Mode(dir.File("a.png")), mode_t(0604));
  // Another link to the old file keeps the old content: the new one was renamed over the name.
  ::link(dir.File("a.png").c_str(), dir.File("b.png").c_str());
  Write(dir.File("a.png"), "third");
  EXPECT_EQ(Read(dir.File("b.png")), "short");
  EXPECT_EQ(support::FolderEntries(dir.Path()), (std::vector<std::string>{"a.png", "b.png"}));
}

TEST(WriteFileSafely, NameWithoutAFolderIsInTheCurrentOne) {
  support::TTempDir dir;
  {
    const support::TCurrentDir cwd(dir.Path());
    Write("here.bmp", "x");
  }
  EXPECT_EQ(Read(dir.File("here.bmp")), "x");
  EXPECT_EQ(support::FolderEntries(dir.Path()), (std::vector<std::string>{"here.bmp"}));
}

TEST(WriteFileSafely, FailuresRaiseTheCreateErrorWithTheReason) {
  support::TTempDir dir;
  fs::create_directory(dir.File("folder"));
  struct {
    std::string Path;
    std::string Reason;
  } cases[] = {{dir.File("folder"), "Is a directory"},
               {dir.File("missing/x.png"), "No such file or directory"},
               {"/dev/null", "Invalid argument"},
               {"", "No such file or directory"}};
  for (const auto& c : cases) {
    try {
      Write(c.Path, "x");
      ADD_FAILURE() << c.Path << " was written";
    } catch (const EFCreateError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + c.Path + "\". " + c.Reason);
    }
  }
  EXPECT_EQ(support::FolderEntries(dir.Path()), (std::vector<std::string>{"folder"}));
  EXPECT_TRUE(fs::is_empty(dir.File("folder")));
}

// A refused or failed save leaves the old file byte for byte and nothing beside it.
TEST(WriteFileSafely, TargetsTheUserMayNotWriteAreRefused) {
  struct {
    const char* Name;
    mode_t Mode;
    uid_t Owner;  // 0: the user's own
  } cases[] = {{"write-protected", 0444, 0}, {"no-bits-at-all", 0000, 0}, {"another-users", 0644, 4242}};
  for (const auto& c : cases) {
    support::TTempDir dir;
    const std::string path = dir.File("old.png");
    Write(path, "old bytes");
    if (c.Owner != 0) {
      // Only root can give a file away; another user's file is then one root did not make.
      if (::geteuid() != 0) continue;
      ASSERT_EQ(::chown(path.c_str(), c.Owner, c.Owner), 0);
    }
    ASSERT_EQ(::chmod(path.c_str(), c.Mode), 0);
    EXPECT_THROW(Write(path, "new"), EFCreateError) << c.Name;
    ::chmod(path.c_str(), 0644);
    EXPECT_EQ(Read(path), "old bytes") << c.Name;
    EXPECT_EQ(support::FolderEntries(dir.Path()), (std::vector<std::string>{"old.png"})) << c.Name;
  }
}

TEST(WriteFileSafely, SymbolicLinkStaysALinkAndItsFileIsReplaced) {
  support::TTempDir dir;
  fs::create_directory(dir.File("real"));
  Write(dir.File("real/picture.png"), "old");
  ::chmod(dir.File("real/picture.png").c_str(), 0640);
  // Relative to its own folder, and through a second link.
  fs::create_symlink("real/picture.png", dir.File("link.png"));
  fs::create_symlink(dir.File("link.png"), dir.File("link2.png"));
  for (const char* name : {"link.png", "link2.png"}) {
    Write(dir.File(name), std::string("through ") + name);
    EXPECT_TRUE(fs::is_symlink(dir.File(name)));
    EXPECT_EQ(Read(dir.File("real/picture.png")), std::string("through ") + name);
    EXPECT_EQ(Mode(dir.File("real/picture.png")), mode_t(0640));
  }
  EXPECT_EQ(support::FolderEntries(dir.Path()), (std::vector<std::string>{"link.png", "link2.png", "real"}));
  // A link that points nowhere makes the file it names.
  fs::create_symlink("real/new.png", dir.File("dangling.png"));
  Write(dir.File("dangling.png"), "made");
  EXPECT_TRUE(fs::is_symlink(dir.File("dangling.png")));
  EXPECT_EQ(Read(dir.File("real/new.png")), "made");
}

TEST(WriteFileSafely, FileSizeLimitIsAnErrorNotTheEndOfTheProgram) {
  support::TTempDir dir;
  Write(dir.File("old.png"), "old");
  struct rlimit was {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
  struct rlimit small = was;
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  try {
    Write(dir.File("old.png"), std::string(5000, 'x'));
  } catch (const EFCreateError& e) {
    error = e.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &was);
  EXPECT_NE(error.find("File too large"), std::string::npos) << error;
  EXPECT_EQ(Read(dir.File("old.png")), "old");
  EXPECT_EQ(support::FolderEntries(dir.Path()), (std::vector<std::string>{"old.png"}));
}

TEST(WriteFileSafely, LongestNameTheFolderTakes) {
  support::TTempDir dir;
  const std::string name = std::string(251, 'n') + ".png";
  ASSERT_EQ(name.size(), 255u);
  Write(dir.File(name), "x");
  EXPECT_EQ(Read(dir.File(name)), "x");
  Write(dir.File(name), "again");
  EXPECT_EQ(Read(dir.File(name)), "again");
  EXPECT_EQ(support::FolderEntries(dir.Path()), (std::vector<std::string>{name}));
}

TEST(WriteFileSafely, StreamedContentThatFailsLeavesTheOldFile) {
  support::TTempDir dir;
  Write(dir.File("old.png"), "old");
  EXPECT_THROW(WriteFileSafely(dir.File("old.png"),
                               [](TFileSink& ASink) {
                                 ASink.Write(reinterpret_cast<const uint8_t*>("part"), 4);
                                 throw EFCreateError("encoder gave up");
                               }),
               EFCreateError);
  EXPECT_EQ(Read(dir.File("old.png")), "old");
  EXPECT_EQ(support::FolderEntries(dir.Path()), (std::vector<std::string>{"old.png"}));
  WriteFileSafely(dir.File("old.png"), [](TFileSink& ASink) {
    for (const char* piece : {"one ", "two"}) ASink.Write(reinterpret_cast<const uint8_t*>(piece), strlen(piece));
  });
  EXPECT_EQ(Read(dir.File("old.png")), "one two");
}

TEST(FileNameParts, ExtensionAndItsReplacement) {
  struct {
    const char* Path;
    const char* Name;
    const char* Ext;
    const char* Png;
  } cases[] = {
      {"/a/b/photo.jpg", "photo.jpg", ".jpg", "/a/b/photo.png"},
      {"photo.tar.gz", "photo.tar.gz", ".gz", "photo.tar.png"},
      {"/a.d/noext", "noext", "", "/a.d/noext.png"},
      {".hidden", ".hidden", "", ".hidden.png"},
      {"/a/b/", "", "", "/a/b/.png"},
      {"trailing.", "trailing.", ".", "trailing.png"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractFileName(c.Path), c.Name) << c.Path;
    EXPECT_EQ(ExtractFileExt(c.Path), c.Ext) << c.Path;
    EXPECT_EQ(ChangeFileExt(c.Path, ".png"), c.Png) << c.Path;
  }
}

// The toolkit's dialogs give a name that is not UTF-8 back with its bad bytes replaced; the file
// meant is found again among its folder's entries, in any part of the path, and the dialog's own
// suggestion is taken back when the choice shows the same.
TEST(ToolkitDialogNames, AreTakenBackToTheirBytes) {
  support::TTempDir dir;
  const std::string folder = dir.File("\xE9t\xE9");  // Latin-1 "été"
  std::filesystem::create_directories(folder);
  const std::string file = dir.Write("\xE9t\xE9/\xFF\xFE.png", {'x'});
  const std::string plain = dir.Write("plain.png", {'x'});
  EXPECT_EQ(test::ChosenInToolkitDialog(file), file);
  EXPECT_EQ(test::ChosenInToolkitDialog(plain), plain);
  // Not there yet (a name typed to save under): the folder is found, the new name stays as given.
  EXPECT_EQ(test::ChosenInToolkitDialog(folder + "/new.png"), folder + "/new.png");
  EXPECT_EQ(test::ChosenInToolkitDialog(dir.File("\xFF\xFE new.png"), dir.File("\xFF\xFE new.png")),
            dir.File("\xFF\xFE new.png"));
}

}  // namespace
}  // namespace ka
