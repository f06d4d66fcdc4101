// Small picture fixtures written by the tests themselves: BMP (24/32 bit), PNG (stored
// deflate), GIF (literal-only LZW), plus a temp folder and pixel helpers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/GdiPlus.h"

namespace ka::testimg {

// Pixels top row first as 0xAARRGGBB.
struct TPicture {
  int W = 0;
  int H = 0;
  std::vector<uint32_t> Px;
  TPicture() = default;
  TPicture(int AW, int AH, uint32_t AFill = 0xFFFFFFFF) : W(AW), H(AH), Px(size_t(AW) * AH, AFill) {}
  uint32_t& At(int X, int Y) { return Px[size_t(Y) * W + X]; }
  uint32_t At(int X, int Y) const { return Px[size_t(Y) * W + X]; }
};

using TBytes = std::vector<uint8_t>;

inline void PutLE(TBytes& B, uint32_t V, int N) {
  for (int i = 0; i < N; ++i) B.push_back(uint8_t(V >> (8 * i)));
}
inline void PutBE(TBytes& B, uint32_t V) {
  for (int i = 3; i >= 0; --i) B.push_back(uint8_t(V >> (8 * i)));
}

// Bottom-up BI_RGB BMP. At 32 bits the fourth byte of each pixel is the picture's alpha byte,
// stored as it is (the format calls it reserved).
inline TBytes MakeBmp(const TPicture& P, int ABits) {
  const int rowBytes = ABits == 32 ? P.W * 4 : (P.W * 3 + 3) / 4 * 4;
  const uint32_t dataSize = uint32_t(rowBytes) * P.H;
  TBytes b;
  b.push_back('B');
  b.push_back('M');
  PutLE(b, 14 + 40 + dataSize, 4);
  PutLE(b, 0, 4);
  PutLE(b, 14 + 40, 4);
  PutLE(b, 40, 4);
  PutLE(b, uint32_t(P.W), 4);
  PutLE(b, uint32_t(P.H), 4);
  PutLE(b, 1, 2);
  PutLE(b, uint32_t(ABits), 2);
  PutLE(b, 0, 4);  // BI_RGB
  PutLE(b, dataSize, 4);
  PutLE(b, 2835, 4);
  PutLE(b, 2835, 4);
  PutLE(b, 0, 4);
  PutLE(b, 0, 4);
  for (int y = P.H - 1; y >= 0; --y) {
    size_t start = b.size();
    for (int x = 0; x < P.W; ++x) {
      uint32_t c = P.At(x, y);
      b.push_back(uint8_t(c));
      b.push_back(uint8_t(c >> 8));
      b.push_back(uint8_t(c >> 16));
      if (ABits == 32) b.push_back(uint8_t(c >> 24));
    }
    while (b.size() - start < size_t(rowBytes)) b.push_back(0);
  }
  return b;
}

inline uint32_t Crc32(const uint8_t* AData, size_t ALen, uint32_t ACrc = 0) {
  uint32_t c = ~ACrc;
  for (size_t i = 0; i < ALen; ++i) {
    c ^= AData[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

inline void PngChunk(TBytes& B, const char* AType, const TBytes& AData) {
  PutBE(B, uint32_t(AData.size()));
  TBytes typed(AType, AType + 4);
  typed.insert(typed.end(), AData.begin(), AData.end());
  B.insert(B.end(), typed.begin(), typed.end());
  PutBE(B, Crc32(typed.data(), typed.size()));
}

// 8-bit RGBA PNG with the image data in stored (uncompressed) deflate blocks.
inline TBytes MakePng(const TPicture& P) {
  TBytes raw;
  for (int y = 0; y < P.H; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < P.W; ++x) {
      uint32_t c = P.At(x, y);
      raw.push_back(uint8_t(c >> 16));
      raw.push_back(uint8_t(c >> 8));
      raw.push_back(uint8_t(c));
      raw.push_back(uint8_t(c >> 24));
    }
  }
  TBytes z{0x78, 0x01};
  size_t pos = 0;
  do {
    size_t n = std::min<size_t>(65535, raw.size() - pos);
    z.push_back(pos + n == raw.size() ? 1 : 0);
    PutLE(z, uint32_t(n), 2);
    PutLE(z, uint32_t(~n & 0xFFFF), 2);
    z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
    pos += n;
  } while (pos < raw.size());
  uint32_t a = 1, s = 0;
  for (uint8_t v : raw) {
    a = (a + v) % 65521;
    s = (s + a) % 65521;
  }
  PutBE(z, (s << 16) | a);

  TBytes b{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  TBytes ihdr;
  PutBE(ihdr, uint32_t(P.W));
  PutBE(ihdr, uint32_t(P.H));
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  PngChunk(b, "IHDR", ihdr);
  PngChunk(b, "IDAT", z);
  PngChunk(b, "IEND", {});
  return b;
}

// GIF with a 4-colour global palette; APixels holds palette indexes (0..3), top row first.
// Every code is a literal followed by a clear code, so the code width never grows.
inline TBytes MakeGif(int AW, int AH, const uint32_t (&APalette)[4], const std::vector<uint8_t>& APixels) {
  TBytes b{'G', 'I', 'F', '8', '9', 'a'};
  PutLE(b, uint32_t(AW), 2);
  PutLE(b, uint32_t(AH), 2);
  b.insert(b.end(), {0x81, 0, 0});  // global table of 4 entries
  for (uint32_t c : APalette) b.insert(b.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
  b.push_back(',');
  PutLE(b, 0, 2);
  PutLE(b, 0, 2);
  PutLE(b, uint32_t(AW), 2);
  PutLE(b, uint32_t(AH), 2);
  b.push_back(0);
  b.push_back(2);  // LZW minimum code size; codes are 3 bits: clear 4, end 5
  TBytes codes;
  uint32_t acc = 0;
  int nbits = 0;
  auto emit = [&](uint32_t code) {
    acc |= code << nbits;
    nbits += 3;
    while (nbits >= 8) {
      codes.push_back(uint8_t(acc));
      acc >>= 8;
      nbits -= 8;
    }
  };
  emit(4);
  for (uint8_t p : APixels) {
    emit(p);
    emit(4);
  }
  emit(5);
  if (nbits > 0) codes.push_back(uint8_t(acc));
  for (size_t i = 0; i < codes.size(); i += 255) {
    size_t n = std::min<size_t>(255, codes.size() - i);
    b.push_back(uint8_t(n));
    b.insert(b.end(), codes.begin() + i, codes.begin() + i + n);
  }
  b.push_back(0);
  b.push_back(';');
  return b;
}

// A fresh folder under the system temp dir, removed with everything in it at the end.
class TTempDir {
 public:
  TTempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ka_test_XXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    if (!made) throw std::runtime_error("mkdtemp failed");
    FPath = made;
  }
  ~TTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::string& Path() const { return FPath; }
  std::string File(const std::string& AName) const { return FPath + "/" + AName; }
  std::string Write(const std::string& AName, const TBytes& ABytes) const {
    std::string p = File(AName);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(ABytes.data()), std::streamsize(ABytes.size()));
    return p;
  }

 private:
  std::string FPath;
};

// Makes APath the current directory while it lives.
class TCurrentDir {
 public:
  explicit TCurrentDir(const std::string& APath) : FOld(std::filesystem::current_path()) {
    std::filesystem::current_path(APath);
  }
  ~TCurrentDir() {
    std::error_code ec;
    std::filesystem::current_path(FOld, ec);
  }

 private:
  std::filesystem::path FOld;
};

// All pixels of an ARGB bitmap, top row first, read through one lock.
inline TPicture Pixels(TGPBitmap& ABitmap) {
  TPicture p(int(ABitmap.GetWidth()), int(ABitmap.GetHeight()), 0);
  if (p.W == 0 || p.H == 0) return p;
  TBitmapData d;
  if (ABitmap.LockBits(TGPRect(0, 0, p.W, p.H), ImageLockModeRead, PixelFormat32bppARGB, d) != Ok) {
    ADD_FAILURE() << "LockBits failed";
    return p;
  }
  for (int y = 0; y < p.H; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(d.Scan0) + std::ptrdiff_t(y) * d.Stride;
    for (int x = 0; x < p.W; ++x) {
      const uint8_t* q = row + 4 * x;
      p.At(x, y) = uint32_t(q[3]) << 24 | uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
    }
  }
  ABitmap.UnlockBits(d);
  return p;
}

// A new ARGB bitmap holding the picture.
inline std::unique_ptr<TGPBitmap> ToGPBitmap(const TPicture& P) {
  auto bmp = std::make_unique<TGPBitmap>(P.W, P.H, PixelFormat32bppARGB);
  TBitmapData d;
  if (bmp->LockBits(TGPRect(0, 0, P.W, P.H), ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB, d) != Ok) {
    ADD_FAILURE() << "LockBits failed";
    return bmp;
  }
  for (int y = 0; y < P.H; ++y) {
    uint8_t* row = static_cast<uint8_t*>(d.Scan0) + std::ptrdiff_t(y) * d.Stride;
    std::memcpy(row, &P.Px[size_t(y) * P.W], size_t(P.W) * 4);
  }
  bmp->UnlockBits(d);
  return bmp;
}

inline std::string Hex(uint32_t V) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", V);
  return buf;
}

// First differing pixel, or an empty string when both pictures are equal.
inline std::string FirstDifference(const TPicture& AActual, const TPicture& AExpected) {
  if (AActual.W != AExpected.W || AActual.H != AExpected.H)
    return "size " + std::to_string(AActual.W) + "x" + std::to_string(AActual.H) + ", expected " +
           std::to_string(AExpected.W) + "x" + std::to_string(AExpected.H);
  for (int y = 0; y < AActual.H; ++y)
    for (int x = 0; x < AActual.W; ++x)
      if (AActual.At(x, y) != AExpected.At(x, y))
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + Hex(AActual.At(x, y)) +
               ", expected " + Hex(AExpected.At(x, y));
  return "";
}

}  // namespace ka::testimg
