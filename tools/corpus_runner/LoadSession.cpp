/*
 * Plays a user's actions on the main window with scripted dialogs. An action that opens a dialog
 * queues the answer first, then clicks the button and drains the pending messages, so its effects
 * are in place on return.
 */
#include "tools/corpus_runner/LoadSession.h"

#include "platform/testing/TestDriver.h"

namespace ka::loadsession {

void EnsureApplication() { test::EnsureApplication(); }
void ProcessPending() { test::ProcessPending(); }

struct TSession::TDialogs : test::TScriptedDialogs {};

// The scripted dialogs are in place before the form is built.
TSession::TSession() : FDialogs(std::make_unique<TDialogs>()) {
  FForm = new TForm1(nullptr);
  FForm->DoCreate();
  FForm->Show();
  test::ProcessPending();
}

// The form goes first; FDialogs is destroyed after this body, so it outlives the form and the
// messages drained here.
TSession::~TSession() {
  delete FForm;
  test::ProcessPending();
}

void TSession::Load(const std::string& APath) {
  FDialogs->AnswerOpen(APath);
  test::Click(FForm->Button1, 10, 10);
  test::ProcessPending();
}

void TSession::Paint() { test::Render(FForm); }

void TSession::RecolourWith(TColor AColor) {
  FDialogs->AnswerColor(AColor);
  test::Click(FForm->Button2, 10, 10);
  test::ProcessPending();
}

void TSession::RecolourToTransparent() {
  test::Click(FForm->Panel2, 10, 8);  // on the swatch inside the panel
  test::ProcessPending();
}

std::unique_ptr<TGPBitmap> TSession::Snapshot() {
  TkaContainerPanel* c = Container();
  return c ? c->GPBitmapFromSelectedCtrls() : nullptr;
}

TkaContainerPanel* TSession::Container() const { return FForm->BackCtrl(); }

// Null when there is no container, its list is empty or entry 0 is of another type.
TkaGPResizeImage* TSession::Element() const {
  TkaContainerPanel* c = Container();
  if (!c || c->CtrlList()->Count() == 0) return nullptr;
  return dynamic_cast<TkaGPResizeImage*>(c->CtrlList()->Items(0));
}

const std::vector<std::string>& TSession::Errors() const { return FDialogs->Errors; }

}  // namespace ka::loadsession
