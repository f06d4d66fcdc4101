// Common controls of the tool bar: a track bar (slider), a drop-down list and a text label.
// Implemented in ComCtrls.cpp.
#pragma once

#include <vector>

#include "platform/Controls.h"

namespace ka {

// A horizontal slider over a whole-number range. OnChange follows every change of Position,
// also while the thumb is dragged; OnRelease comes when a drag of the thumb ends.
class TTrackBar : public TWinControl {
 public:
  explicit TTrackBar(TComponent* AOwner);
  int Min() const { return FMin; }
  int Max() const { return FMax; }
  void SetRange(int AMin, int AMax);
  int Position() const { return FPosition; }
  // Clamped to the range; OnChange when the value changes.
  void SetPosition(int Value);
  // Steps a page (Page Up/Down, a click beside the thumb) moves.
  void SetPageSize(int Value);
  bool Tracking() const { return FTracking; }

  TNotifyEvent OnChange;
  TNotifyEvent OnRelease;

 protected:
  void CreateWnd() override;

 private:
  friend struct TTrackBarAccess;
  int FMin = 0, FMax = 10, FPosition = 0, FPageSize = 2;
  bool FTracking = false;
};

// A list to pick one entry from; OnChange when the user (or ItemIndex) picks another.
class TComboBox : public TWinControl {
 public:
  explicit TComboBox(TComponent* AOwner);
  const std::vector<String>& Items() const { return FItems; }
  void SetItems(const std::vector<String>& AItems);
  int ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int Value);

  TNotifyEvent OnChange;

 protected:
  void CreateWnd() override;

 private:
  friend struct TComboBoxAccess;
  std::vector<String> FItems;
  int FItemIndex = -1;
};

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// A line of text.
class TLabel : public TWinControl {
 public:
  explicit TLabel(TComponent* AOwner);
  void SetCaption(const String& Value) override;
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);

 protected:
  void CreateWnd() override;

 private:
  void ApplyAlignment();
  TAlignment FAlignment = taLeftJustify;
};

}  // namespace ka
