// Writing files, paths and the parts of a file name, and the folders the program finds its files in.
// Implemented in Files.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Types.h"

namespace ka {

// Writes the bytes as the whole new content of AFileName: into a new file in the same folder,
// flushed to disk and then renamed over the target, so that a failure leaves an existing file
// as it was and no partial file behind. Raises EFCreateError with the reason.
void WriteFileSafely(const String& AFileName, const uint8_t* AData, size_t ASize);
inline void WriteFileSafely(const String& AFileName, const std::vector<uint8_t>& ABytes) {
  WriteFileSafely(AFileName, ABytes.data(), ABytes.size());
}

// Where a streamed safe write puts its bytes; Write raises EFCreateError when they cannot go.
class TFileSink {
 public:
  virtual ~TFileSink() = default;
  virtual void Write(const uint8_t* AData, size_t ASize) = 0;
};
// The same safe write, with the content made piece by piece by AProduce, so that a large file
// never has to be held whole in memory. Whatever AProduce raises leaves the target as it was
// and is raised again.
void WriteFileSafely(const String& AFileName, const std::function<void(TFileSink& ASink)>& AProduce);

// ---- paths ----
constexpr char PathDelim = '/';
bool FileExists(const String& APath);        // a regular file
bool DirectoryExists(const String& APath);
bool DeleteFile(const String& APath);
String ExpandFileName(const String& APath);  // absolute against the current directory, normalised
String ExtractFileDir(const String& APath);  // folder part, no trailing separator
String IncludeTrailingPathDelimiter(const String& APath);
String ExtractFileName(const String& APath);  // the part after the last separator
String ExtractFileExt(const String& APath);   // ".png", or empty; the dot of a hidden file's name is none
// The name with its extension replaced by AExt (which carries its dot), or added.
String ChangeFileExt(const String& APath, const String& AExt);

// ---- the program's folders ----
// The folder the running program's executable is in.
String ProgramDir();
// Where an installed program's data lives: ../share/kaResize beside the program's folder.
String InstalledDataDir();
// The user's pictures folder as the desktop names it (XDG), or empty when there is none.
String UserPicturesDir();

}  // namespace ka
