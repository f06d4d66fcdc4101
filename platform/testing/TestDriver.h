// Test entry points: input through the same path real input takes, running the loop until
// nothing is pending, rendering windows into ARGB images, scripted dialogs, and counters of paints,
// repaint requests and imaging objects.
#pragma once

#include <cerrno>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/GdiPlus.h"

namespace ka::test {

// Application for a test process (offscreen unless QT_QPA_PLATFORM says otherwise). Also turns
// on the counters below; nothing is counted before the first call.
void EnsureApplication();

// ---- input into a window; positions in the window's client coordinates ----
// One pointer: every event first puts the pointer at its point (held inside a confinement), so a
// confinement set by a handler acts on that position. Only MouseMove sends a move.
void MouseDown(TWinControl* AWindow, int X, int Y, TMouseButton AButton = mbLeft, TShiftState AShift = {});
void MouseMove(TWinControl* AWindow, int X, int Y, TShiftState AShift = {});
void MouseUp(TWinControl* AWindow, int X, int Y, TMouseButton AButton = mbLeft, TShiftState AShift = {});
// The move alone, as the toolkit hands a real one to the window, the pointer left where it is: for
// benchmarks, whose references get their events the same way.
void MouseMoveUnplaced(TWinControl* AWindow, int X, int Y, TShiftState AShift = {});
// Press, release and the loop run in between, as a user's click.
void Click(TWinControl* AWindow, int X, int Y, TShiftState AShift = {});
// A drag from one point to another in ASteps moves, the loop run after each event.
void Drag(TWinControl* AWindow, TPoint AFrom, TPoint ATo, int ASteps = 1, TShiftState AShift = {});
// Key press to the form's focused control.
void KeyDown(TCustomForm* AForm, uint16_t AKey, TShiftState AShift = {});
// Through the toolkit's real event path (window system events into the native window).
void RealMouseDown(TWinControl* AWindow, int X, int Y, TMouseButton AButton = mbLeft, TShiftState AShift = {});
void RealMouseMove(TWinControl* AWindow, int X, int Y, TShiftState AShift = {});
void RealMouseUp(TWinControl* AWindow, int X, int Y, TMouseButton AButton = mbLeft, TShiftState AShift = {});
void RealKeyDown(TCustomForm* AForm, uint16_t AKey, TShiftState AShift = {});

// Runs the loop until no posted message, paint or queued input is left.
void ProcessPending();
int PendingMessageCount(HWND AWnd = nullptr);

// ---- painting ----
// Renders the window's client area as it would appear on screen, into a new ARGB bitmap.
std::unique_ptr<TGPBitmap> Render(TWinControl* AWindow);
// Paints AArea (client coordinates) of the window into its screen buffer at once, as the toolkit
// paints a repaint request, without running the loop: the paint alone.
void PaintNow(TWinControl* AWindow, const TRect& AArea);
// The window's client area as the screen shows it now, after the repaints so far (nothing is
// painted again); empty when the window has no screen buffer.
std::unique_ptr<TGPBitmap> Shown(TWinControl* AWindow);
ARGB PixelAt(TGPBitmap& ABitmap, int X, int Y);
// Number of Paint calls a control has had since the process started.
int PaintCount(TControl* AControl);
// Number of repaint requests a control has made (Invalidate or a visible change).
int InvalidateCount(TControl* AControl);
// Imaging objects (bitmaps, graphics, attributes) created through the imaging layer and not yet
// freed.
int LiveImagingObjects();
// Bytes allocated so far for whole pictures' pixels (framework and imaging bitmaps, not the
// toolkit's own working copies).
uint64_t PixelBytesAllocated();
// Stops (false) or resumes (true) every counter above, so that a benchmark can time the program
// as it runs without them; what happens meanwhile is not counted.
void SetCounting(bool AOn);

// ---- windows ----
// Whether the window is on the screen: shown, and not closed since.
bool OnScreen(TCustomForm* AForm);
// The primary screen's size in pixels.
TPoint ScreenSize();

// ---- input state ----
TControl* CaptureControl();
TCursor ShownCursor(TWinControl* AWindow);  // cursor the window shows now
bool CursorClipped(TRect* ARect = nullptr);
TPoint PointerPos();  // the pointer on the screen
// Releases the capture and the pointer's confinement, and restores the default cursor.
void ResetInputState();

// ---- files ----
// While it lives, reading the file at APath fails to open with AErrno, as for a file the user
// may not read (which root always may).
class TOpenFailure {
 public:
  explicit TOpenFailure(const String& APath, int AErrno = EACCES);
  ~TOpenFailure();
  TOpenFailure(const TOpenFailure&) = delete;
  TOpenFailure& operator=(const TOpenFailure&) = delete;
};

// While it lives, the program takes APath for the folder its executable is in, as if it were
// installed there.
class TProgramDir {
 public:
  explicit TProgramDir(const String& APath);
  ~TProgramDir();
  TProgramDir(const TProgramDir&) = delete;
  TProgramDir& operator=(const TProgramDir&) = delete;

 private:
  String FPrevious;
};

// ---- dialogs ----
// Answers dialogs from queues; records what was asked. Installed while it lives.
class TScriptedDialogs : public TDialogRunner {
 public:
  TScriptedDialogs();
  ~TScriptedDialogs() override;

  // Next open dialog: OK with this path, or cancel.
  void AnswerOpen(const String& APath) { FOpenAnswers.push_back({true, APath}); }
  void CancelOpen() { FOpenAnswers.push_back({false, ""}); }
  void AnswerColor(TColor AColor) { FColorAnswers.push_back({true, AColor}); }
  void CancelColor() { FColorAnswers.push_back({false, 0}); }
  // Next save dialog: OK with this path and filter entry (0: the one it opened with), or cancel.
  void AnswerSave(const String& APath, int AFilterIndex = 0) { FSaveAnswers.push_back({true, APath, AFilterIndex}); }
  void CancelSave() { FSaveAnswers.push_back({false, "", 0}); }
  // Next save-changes question; with none queued the question is answered Cancel.
  void AnswerSaveChanges(TSaveChangesAnswer AAnswer) { FSaveChangesAnswers.push_back(AAnswer); }
  // Next size dialog: OK with this size and keep-aspect box, or cancel. Unanswered ones cancel.
  void AnswerSize(int AWidth, int AHeight, bool AKeepAspect = true) {
    FSizeAnswers.push_back({true, AWidth, AHeight, AKeepAspect});
  }
  void CancelSize() { FSizeAnswers.push_back({false, 0, 0, false}); }
  // Next popup menu: its entry whose caption is ACaption is chosen (when enabled), as a click on
  // it would; unanswered menus close with nothing chosen.
  void ChooseMenuItem(const String& ACaption) { FMenuAnswers.push_back(ACaption); }

  std::vector<TOpenDialogParams> OpenRequests;
  std::vector<TColor> ColorRequests;  // the colour each colour dialog opened with
  std::vector<String> Errors;
  std::vector<TPoint> PopupPositions;
  std::vector<TPopupMenu*> PopupMenus;
  std::vector<TSaveDialogParams> SaveRequests;
  std::vector<String> SaveChangesQuestions;
  std::vector<TSizeDialogParams> SizeRequests;  // as each size dialog opened
  // The entries of each menu as it was shown.
  std::vector<std::vector<TMenuItem>> PopupItems;

  bool RunOpenDialog(const TOpenDialogParams& AParams, String& AFileName) override;
  bool RunColorDialog(TColor& AColor) override;
  void ShowError(const String& AMessage) override;
  void RunPopupMenu(TPopupMenu* AMenu, TPoint AScreenPos) override;
  bool RunSaveDialog(const TSaveDialogParams& AParams, String& AFileName, int& AFilterIndex) override;
  TSaveChangesAnswer AskSaveChanges(const String& AText) override;
  bool RunSizeDialog(TSizeDialogParams& AParams) override;

 private:
  std::deque<TSaveChangesAnswer> FSaveChangesAnswers;
  struct TSizeAnswer {
    bool Ok;
    int Width, Height;
    bool KeepAspect;
  };
  std::deque<TSizeAnswer> FSizeAnswers;
  std::deque<String> FMenuAnswers;
  struct TSaveAnswer {
    bool Ok;
    String Path;
    int FilterIndex;
  };
  std::deque<TSaveAnswer> FSaveAnswers;
  std::deque<std::pair<bool, String>> FOpenAnswers;
  std::deque<std::pair<bool, TColor>> FColorAnswers;
  TDialogRunner* FPrevious;
};

// ---- wheel, drops, clipboard, tooltips ----
// A wheel turn over the window at a client position: ADelta 120 a notch, positive away from the user.
void MouseWheel(TWinControl* AWindow, int X, int Y, int ADelta, TShiftState AShift = {});
// Drags local files over the window at a client position and drops them when the window takes
// them; false when the drag was refused (the "not allowed" cursor). The loop runs after the drop.
bool DropFiles(TWinControl* AWindow, const std::vector<String>& AFiles, int X = 10, int Y = 10);
// The same, counting the times the window asked the drag for its list of files: while over the
// window (AOnTheWay) and at the drop (AAtTheDrop). A real source may take long to answer each.
bool DropFilesCounted(TWinControl* AWindow, const std::vector<String>& AFiles, int& AOnTheWay, int& AAtTheDrop,
                      int X = 10, int Y = 10);
// The same with plain text, as dragged from an editor.
bool DropText(TWinControl* AWindow, const String& AText, int X = 10, int Y = 10);

void ClipboardClear();
void ClipboardSetText(const String& AText);
// Image data alone, as a program that offers no PNG puts it.
void ClipboardSetImage(TGPBitmap& ABitmap);
// Bytes under one MIME type alone ("image/png").
void ClipboardSetData(const String& AMimeType, const std::vector<uint8_t>& ABytes);
void ClipboardSetFiles(const std::vector<String>& AFiles);
std::vector<String> ClipboardFormats();
std::vector<uint8_t> ClipboardData(const String& AMimeType);
// The clipboard's image data as the toolkit gives it, in ARGB; nullptr when none.
std::unique_ptr<TGPBitmap> ClipboardImage();
// Reads the clipboard from the X server ADisplay (":5") as on X11, whatever the toolkit's platform
// is, so that an owner of the test's own there is asked; empty goes back to the toolkit's.
void ClipboardReadFromDisplay(const String& ADisplay);

// A drag out of the window as a drop target would see it: each type offered, in order, with
// the data it gives (text/uri-list as the raw list).
struct TDraggedOut {
  bool Started = false;
  std::vector<std::pair<String, std::vector<uint8_t>>> Types;
};
// Presses the window at AFrom and moves to ATo with the left button held, as a user starts a drag
// out; the drag's data is taken at once instead of waiting for a drop. The button is released.
TDraggedOut DragOut(TWinControl* AWindow, TPoint AFrom, TPoint ATo);

// A file decoded by one of the framework's own readers and by the toolkit's reader alone, each
// pixel as 0xAARRGGBB, top row first. Own is false when the framework's reader leaves the file
// to the toolkit's. A size is 0 x 0 when that side reads no picture.
struct TBothDecodes {
  bool Own = false;
  int OwnWidth = 0, OwnHeight = 0;
  std::vector<uint32_t> OwnPixels;
  int ToolkitWidth = 0, ToolkitHeight = 0;
  std::vector<uint32_t> ToolkitPixels;
};
using TGifDecodes = TBothDecodes;
// The GIF reader's side; the toolkit's reader is not run when Own is false.
TGifDecodes DecodeGifBothWays(const std::vector<uint8_t>& ABytes);
// The load path as it is (its JPEG and PNG readers first), against the same path with JPEG and
// PNG content left to the toolkit's reader: every step after the reading (the size limit, the
// orientation) taken on both sides. Own: libjpeg-turbo or libspng read the picture.
TBothDecodes DecodeJpegPngBothWays(const std::vector<uint8_t>& ABytes);

// The picture (0xAARRGGBB, top row first) written by the toolkit's writer as another program
// would write it: AFileFormat "png" or "jpeg"; AKind "argb", "rgb", "grey", "palette", "mono" or
// "rgba64" picks the image form handed to the writer; AQuality -1 is the writer's default.
std::vector<uint8_t> WriteWithToolkit(const std::vector<uint32_t>& APixels, int AWidth, int AHeight,
                                      const char* AFileFormat, const char* AKind, int AQuality = -1,
                                      bool AProgressive = false);

// A text of the toolkit's own (a standard button's, a dialog's) as the user's language has it.
String ToolkitText(const char* AContext, const char* ASource);

// The file a toolkit dialog's choice of APath names, as the dialogs hand it on: the toolkit shows
// (and gives back) a name that is not UTF-8 with its bad bytes replaced.
String ChosenInToolkitDialog(const String& APath, const String& ASuggested = String());

// ---- assistive technology ----
// What the toolkit's accessibility interface tells of a window: its role's name ("Window",
// "Button", "StaticText", "Canvas", "Client"...), name, description and action names.
struct TAccessibleInfo {
  bool Exists = false;
  String Role;
  String Name;
  String Description;
  std::vector<String> Actions;
  bool Focusable = false;
};
TAccessibleInfo Accessible(TWinControl* AControl);
// The interfaces of the window's children, as a screen reader walks them.
std::vector<TAccessibleInfo> AccessibleChildren(TWinControl* AControl);
// Runs an action of the window's interface ("Press"); false when it offers none of that name.
bool AccessibleAction(TWinControl* AControl, const String& AAction);
// The windowed control that has the keyboard focus, nil when none of ours has it.
TWinControl* FocusedControl();

// The tooltip the window would show for a pointer resting at a client position ("" for none).
String ToolTipAt(TWinControl* AWindow, int X, int Y);

}  // namespace ka::test
