// Forms, the application object and the screen.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Controls.h"

namespace ka {

struct TFont {
  String Name = "Tahoma";  // mapped to the system's sans-serif
  int Size = 8;            // points
};

enum TPosition { poDesigned, poScreenCenter, poMainFormCenter };

// A key press offered to the form before its focused control sees it; Handled keeps it there.
using TShortCutEvent = std::function<void(TObject* Sender, uint16_t Key, TShiftState Shift, bool& Handled)>;
// A wheel turn over the form: WheelDelta 120 a notch, positive away from the user; MousePos on
// the screen.
using TMouseWheelEvent =
    std::function<void(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled)>;

using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

// Implemented in Forms.cpp; shortcuts, wheel and tooltips come through FormInput.cpp, the close button QtWidget.cpp.
class TCustomForm : public TWinControl {
 public:
  explicit TCustomForm(TComponent* AOwner);
  ~TCustomForm() override;

  void SetCaption(const String& Value) override;
  // Client area size; the window frame is the window manager's.
  void SetClientWidth(int Value);
  void SetClientHeight(int Value);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition Value) { FPosition = Value; }
  TFont& Font() { return FFont; }
  TWinControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* Value);
  void Show();
  // Closes the window unless CloseQuery says no.
  void Close();
  // Whether the window may close now: runs OnCloseQuery, true when there is none. Asked before
  // every close, by Close, the window's close button, the window manager and a desktop log-out.
  virtual bool CloseQuery();

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TShortCutEvent OnShortCut;
  TMouseWheelEvent OnMouseWheel;
  TCloseQueryEvent OnCloseQuery;
  // Runs OnCreate; called once all components of the form exist, before the first show.
  virtual void DoCreate();

 private:
  friend struct internal::TAccess;
  // A control that dies is no longer the active one.
  void ControlDestroying(TControl* AControl);
  void PlaceOnScreen();

  TPosition FPosition = poDesigned;
  TFont FFont;
  TWinControl* FActiveControl = nullptr;
  bool FPlaced = false;
};

class TForm : public TCustomForm {
 public:
  using TCustomForm::TCustomForm;
};

// Implemented in Forms.cpp.
class TScreen {
 public:
  // The application-wide cursor: while it is not crDefault it replaces every control's cursor.
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor Value);

 private:
  TCursor FCursor = crDefault;
};
extern TScreen* Screen;  // the application's; nil while no application exists

// Implemented in Forms.cpp.
class TApplication : public TComponent {
 public:
  // Creates the toolkit's application; one per process.
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  void Initialize();
  bool MainFormOnTaskBar() const { return FMainFormOnTaskBar; }
  void SetMainFormOnTaskBar(bool Value) { FMainFormOnTaskBar = Value; }
  // The desktop entry the program's windows belong to (its name without ".desktop"): the desktop
  // matches the windows with it, and they show its icon when it is installed beside the program.
  void SetDesktopEntry(const String& AId);
  TCustomForm* MainForm() const { return FMainForm; }

  // Creates a form owned by the application; the first one becomes the main form.
  template <typename T>
  void CreateForm(T*& AReference) {
    AReference = new T(this);
    RegisterForm(AReference);
  }
  // Shows the main form and runs the message loop until it closes.
  void Run();
  // Handles everything pending (posted messages, paints, queued input) and returns.
  void ProcessMessages();
  void Terminate();
  // The desktop session is ending: the form's CloseQuery (the main form's when nil) decides
  // whether the program lets it; false cancels the log-out where the session allows that.
  bool QueryEndSession(TCustomForm* AForm = nullptr);
  // The default error handler: the message in a modal error box; the loop goes on.
  void HandleException(const std::exception& E);
  void ShowException(const String& AMessage);
  // Raised when the loop has handled everything pending and is about to wait: for work that
  // follows whatever changed meanwhile. It must be quick.
  TNotifyEvent OnIdle;
  void Idle();

 private:
  friend struct internal::TAccess;
  void RegisterForm(TCustomForm* AForm);
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
  bool FMainFormOnTaskBar = false;
  TCustomForm* FMainForm = nullptr;
};
extern TApplication* Application;

}  // namespace ka
