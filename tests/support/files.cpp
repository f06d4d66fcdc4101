/*
 * Gives tests scratch folders and a switched working directory as scoped objects: constructors
 * throw when the folder cannot be made or entered, destructors use the error_code overloads so
 * that cleanup does not throw.
 */
#include "tests/support/files.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace ka::support {

TTempDir::TTempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "ka_test_XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs tmpl's own writable buffer.
  char* made = mkdtemp(tmpl.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  FPath = made;
}

TTempDir::~TTempDir() {
  std::error_code ec;
  std::filesystem::remove_all(FPath, ec);
}

std::string TTempDir::Write(const std::string& AName, const TBytes& ABytes) const {
  std::string p = File(AName);
  // ofstream creates no folders, so for AName "a/b.bin" the folder "a" must exist first.
  std::filesystem::create_directories(std::filesystem::path(p).parent_path());
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(ABytes.data()), std::streamsize(ABytes.size()));
  return p;
}

std::vector<std::string> FolderEntries(const std::string& ADir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(ADir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TCurrentDir::TCurrentDir(const std::filesystem::path& APath) : FOld(std::filesystem::current_path()) {
  std::filesystem::current_path(APath);
}

TCurrentDir::~TCurrentDir() {
  std::error_code ec;
  std::filesystem::current_path(FOld, ec);
}

std::filesystem::path CorpusDir() {
  const char* env = std::getenv("KA_CORPUS_DIR");
  // A variable set to nothing counts as unset.
  return env && *env ? env : KA_CORPUS_DEFAULT;
}

}  // namespace ka::support
