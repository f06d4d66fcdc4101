// Modal dialogs. Every dialog runs through a replaceable runner, so tests can answer them.
#pragma once

#include "platform/Controls.h"

namespace ka {

struct TOpenDialogParams {
  String Title;
  String Filter;      // "description|pattern;pattern|..." ; patterns match whatever their case
  String InitialDir;  // may not exist
  String FileName;
  bool Preview = false;
};

struct TSaveDialogParams {
  String Title;
  String Filter;        // as the open dialog's
  int FilterIndex = 1;  // the entry chosen first, counted from 1
  String InitialDir;
  String FileName;      // suggested name
};

// The answers to the question asked before unsaved work would be lost.
enum TSaveChangesAnswer { saSave, saDiscard, saCancel };
// The size of a picture in pixels. With KeepAspect the dialog keeps Width : Height as they came
// in while either is typed.
struct TSizeDialogParams {
  String Title;
  int Width = 1;
  int Height = 1;
  bool KeepAspect = true;
  int Max = 30000;  // the largest width or height offered
};

// The toolkit's dialogs as defaults: implemented in Dialogs.cpp, SaveDialog.cpp, QuestionBox.cpp (save changes).
class TDialogRunner {
 public:
  virtual ~TDialogRunner() = default;
  // True and the chosen path on OK.
  virtual bool RunOpenDialog(const TOpenDialogParams& AParams, String& AFileName) = 0;
  // AColor in: the colour shown first; out: the colour chosen.
  virtual bool RunColorDialog(TColor& AColor) = 0;
  virtual void ShowError(const String& AMessage) = 0;
  virtual void RunPopupMenu(TPopupMenu* AMenu, TPoint AScreenPos) = 0;
  // True, the chosen path and the filter entry in use (from 1) on OK. The default is the
  // toolkit's save dialog, which asks before replacing a file.
  virtual bool RunSaveDialog(const TSaveDialogParams& AParams, String& AFileName, int& AFilterIndex);
  // Save, Discard or Cancel, as the toolkit's standard question box asks it; closing the box
  // is Cancel.
  virtual TSaveChangesAnswer AskSaveChanges(const String& AText);
  // True and AParams' size and keep-aspect box as the user left them on OK. The default is a
  // dialog of the toolkit's with two number fields, the box and OK / Cancel.
  virtual bool RunSizeDialog(TSizeDialogParams& AParams);
};

// The runner in use; nil restores the toolkit's dialogs. Returns the previous one.
TDialogRunner* SetDialogRunner(TDialogRunner* ARunner);
TDialogRunner* DialogRunner();

// Implemented in Dialogs.cpp, as are TOpenPictureDialog and TColorDialog.
class TOpenDialog : public TComponent {
 public:
  explicit TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}
  const String& Filter() const { return FParams.Filter; }
  void SetFilter(const String& Value) { FParams.Filter = Value; }
  const String& InitialDir() const { return FParams.InitialDir; }
  void SetInitialDir(const String& Value) { FParams.InitialDir = Value; }
  const String& FileName() const { return FFileName; }
  void SetFileName(const String& Value) { FFileName = Value; }
  const String& Title() const { return FParams.Title; }
  void SetTitle(const String& Value) { FParams.Title = Value; }
  bool Execute();

 protected:
  TOpenDialogParams FParams;
  String FFileName;
};

// Open dialog with a preview of the selected picture.
class TOpenPictureDialog : public TOpenDialog {
 public:
  explicit TOpenPictureDialog(TComponent* AOwner) : TOpenDialog(AOwner) { FParams.Preview = true; }
};

// Implemented in SaveDialog.cpp.
class TSaveDialog : public TComponent {
 public:
  explicit TSaveDialog(TComponent* AOwner) : TComponent(AOwner) {}
  const String& Filter() const { return FParams.Filter; }
  void SetFilter(const String& Value) { FParams.Filter = Value; }
  int FilterIndex() const { return FParams.FilterIndex; }
  void SetFilterIndex(int Value) { FParams.FilterIndex = Value; }
  const String& InitialDir() const { return FParams.InitialDir; }
  void SetInitialDir(const String& Value) { FParams.InitialDir = Value; }
  const String& FileName() const { return FParams.FileName; }
  void SetFileName(const String& Value) { FParams.FileName = Value; }
  const String& Title() const { return FParams.Title; }
  void SetTitle(const String& Value) { FParams.Title = Value; }
  // On OK, FileName and FilterIndex hold the user's choice.
  bool Execute();

 private:
  TSaveDialogParams FParams;
};

class TColorDialog : public TComponent {
 public:
  explicit TColorDialog(TComponent* AOwner) : TComponent(AOwner) {}
  TColor Color() const { return FColor; }
  void SetColor(TColor Value) { FColor = Value; }
  bool Execute();

 private:
  TColor FColor = clBlack;
};

}  // namespace ka
