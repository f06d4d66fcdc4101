// Folders for the tests: a fresh temporary one, a changed current one, the picture corpus.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/pictures.h"

namespace ka::support {

// A fresh folder under the system temp dir, removed with everything in it at the end.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::string& Path() const { return FPath; }
  std::string File(const std::string& AName) const { return FPath + "/" + AName; }
  // Writes the file (and the folders on its way) and returns its path.
  std::string Write(const std::string& AName, const TBytes& ABytes) const;

 private:
  std::string FPath;
};

// The names in the folder, sorted.
std::vector<std::string> FolderEntries(const std::string& ADir);

// Makes APath the current directory while it lives.
class TCurrentDir {
 public:
  explicit TCurrentDir(const std::filesystem::path& APath);
  ~TCurrentDir();
  TCurrentDir(const TCurrentDir&) = delete;
  TCurrentDir& operator=(const TCurrentDir&) = delete;

 private:
  std::filesystem::path FOld;
};

// The folder of real-world picture files: KA_CORPUS_DIR from the environment, else the one the
// build was configured with. Tests skip when it does not exist.
std::filesystem::path CorpusDir();

}  // namespace ka::support
