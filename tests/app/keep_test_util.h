// For the tests of saving, copying, pasting, dropping and the keys: a subject picture with
// transparency, reading saved files back, and the window's shortcuts pressed as a user would.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/app/app_test_util.h"
#include "tests/support/names.h"

namespace ka::apptest {

constexpr uint32_t kWhite = 0xFFFFFFFF;

// Parameterised cases print as their name.
using support::PrintTo;

// 7 x 5: white background (bottom-left too), a coloured diagonal, a half-transparent column
// and one fully transparent pixel (as shown, over transparent black, it is transparent black).
inline TPicture Subject() {
  TPicture p(7, 5, kWhite);
  for (int i = 0; i < 5; ++i) p.At(i, i) = 0xFF000000u | uint32_t(40 * i) << 16 | 0x8000u | uint32_t(200 - 30 * i);
  for (int y = 0; y < 4; ++y) p.At(6, y) = 0x80000000u | uint32_t(0x20 * y) << 8 | 0x40;
  p.At(5, 0) = 0x00000000;
  return p;
}

inline TPicture FlippedHorz(const TPicture& P) {
  TPicture out(P.W, P.H, 0);
  for (int y = 0; y < P.H; ++y)
    for (int x = 0; x < P.W; ++x) out.At(P.W - 1 - x, y) = P.At(x, y);
  return out;
}

inline support::TBytes FileBytes(const std::string& APath) {
  std::ifstream f(APath, std::ios::binary);
  return support::TBytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Decoded by the imaging layer (PNG keeps its alpha there).
inline TPicture DecodeBytes(const support::TBytes& ABytes) {
  TBytesStream stream(ABytes);
  TStreamAdapter adapter(&stream, soReference);
  TGPBitmap b(&adapter);
  return support::Pixels(b);
}

// A 32-bit BI_RGB BMP read byte by byte: the fourth byte is the alpha as written.
inline TPicture ReadBmp32(const support::TBytes& B) {
  auto le = [&](size_t AAt, int N) {
    uint32_t v = 0;
    for (int i = N - 1; i >= 0; --i) v = v << 8 | B.at(AAt + size_t(i));
    return v;
  };
  if (B.size() < 54 || B[0] != 'B' || B[1] != 'M' || le(28, 2) != 32) return TPicture();
  const int w = int(le(18, 4));
  const int h = int(int32_t(le(22, 4)));
  const size_t off = le(10, 4);
  TPicture p(w, h < 0 ? -h : h, 0);
  for (int y = 0; y < p.H; ++y) {
    const size_t row = off + size_t(h < 0 ? y : p.H - 1 - y) * size_t(w) * 4;
    for (int x = 0; x < w; ++x) p.At(x, y) = le(row + size_t(x) * 4, 4);
  }
  return p;
}

using support::FolderEntries;

class KeepFixture : public AppFixture {
 protected:
  void Key(uint16_t AKey, TShiftState AShift = TShiftState{ssCtrl}) {
    test::KeyDown(Form, AKey, AShift);
    test::ProcessPending();
  }
  // The subject loaded through the load command, from Images/subject.png.
  std::string LoadSubject() {
    std::string path = Dir.Write("Images/subject.png", support::MakePng(Subject()));
    Load(path);
    return path;
  }
  // Mirrored left to right as a drag leaves it; the paint commits it.
  void MirrorHorz() {
    TkaGPResizeImage* e = Element();
    e->SetBounds(e->Left() + e->Width(), e->Top(), -e->Width(), e->Height());
    test::Render(Container);
    ASSERT_TRUE(e->InverseHolz());
  }
  // Ctrl+S answered with APath and a filter entry (0: the one the dialog opened with).
  void Save(const std::string& APath, int AFilterIndex = 0) {
    Dialogs->AnswerSave(APath, AFilterIndex);
    Key('S');
  }
  // The arrow key reaches the picture at once: the container has the focus.
  void ExpectArrowsMoveThePicture() {
    ASSERT_EQ(Form->ActiveControl(), Container);
    TkaGPResizeImage* e = Element();
    ASSERT_NE(e, nullptr);
    const int left = e->Left();
    Key(VK_RIGHT, {});
    EXPECT_EQ(e->Left(), left + 1);
  }
};

}  // namespace ka::apptest
