// A main window for a test: built in its own folder tree, with a texture file of the test's
// making, dialogs answered from a script, and helpers to reach its container and element.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/Unit1.h"
#include "platform/testing/TestDriver.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"

namespace ka::apptest {

using support::TPicture;

// A 5 x 3 texture with every pixel different, so the tiling origin shows.
inline uint32_t TextureAt(int X, int Y) {
  return 0xFF000000u | uint32_t(10 + 50 * (X % 5)) << 16 | uint32_t(20 + 70 * (Y % 3)) << 8 | 0x90;
}
inline TPicture Texture() {
  TPicture p(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) p.At(x, y) = TextureAt(x, y);
  return p;
}

// The picture with every pixel of one colour set to another.
inline TPicture Replaced(TPicture P, uint32_t AOld, uint32_t ANew) {
  for (uint32_t& c : P.Px)
    if (c == AOld) c = ANew;
  return P;
}

// The folder tree: Root/Images exists, the window starts in Root/work/bin (two levels below),
// which holds the texture.
class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(Dir.File("Images"));
    std::filesystem::create_directories(Dir.File("work/bin"));
    Dir.Write("work/bin/backTexture_01.bmp", support::MakeBmp(Texture(), 24));
    Cwd = std::make_unique<support::TCurrentDir>(Dir.File("work/bin"));
    Dialogs = std::make_unique<test::TScriptedDialogs>();
    Form = new TForm1(nullptr);
    Form->DoCreate();
    Form->Show();
    test::ProcessPending();
    Container = Form->BackCtrl();
    ASSERT_NE(Container, nullptr);
  }
  void TearDown() override {
    delete Form;
    test::ProcessPending();
    Dialogs.reset();
    Cwd.reset();
  }

  // Picks APath in the open dialog through the load button, and lets the registration arrive.
  void Load(const std::string& APath) {
    Dialogs->AnswerOpen(APath);
    test::Click(Form->Button1, 10, 10);
    test::ProcessPending();
  }
  void ClickRecolour() {
    test::Click(Form->Button2, 10, 10);
    test::ProcessPending();
  }
  void ClickRecolourWith(TColor AColor) {
    Dialogs->AnswerColor(AColor);
    ClickRecolour();
  }
  void ClickSwatch() {
    test::Click(Form->Panel2, 10, 8);
    test::ProcessPending();
  }
  // The container as it looks, without the selected element's outline and handles on top.
  std::unique_ptr<TGPBitmap> RenderUnselected() {
    Container->DeSelectAllCtrls();
    test::ProcessPending();
    return test::Render(Container);
  }
  TkaGPResizeImage* Element(int AIndex = 0) {
    TkaCtrlList* list = Container->CtrlList();
    if (AIndex >= list->Count()) return nullptr;
    return dynamic_cast<TkaGPResizeImage*>(list->Items(AIndex));
  }
  TPicture ElementPixels(int AIndex = 0) {
    TkaGPResizeImage* e = Element(AIndex);
    if (!e) return TPicture();
    std::unique_ptr<TGPBitmap> b = e->GPBitmap();
    return b ? support::Pixels(*b) : TPicture();
  }
  // Root of the folder tree.
  support::TTempDir Dir;
  std::unique_ptr<support::TCurrentDir> Cwd;
  std::unique_ptr<test::TScriptedDialogs> Dialogs;
  TForm1* Form = nullptr;
  TkaContainerPanel* Container = nullptr;
};

}  // namespace ka::apptest
