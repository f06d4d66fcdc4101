// The tool bar's status line: on its first line the picture's file name (or "clipboard"), with a
// mark while it has unsaved changes; on its second the picture's size in pixels at zoom 100 and
// the zoom.
#pragma once

#include "platform/Controls.h"

namespace ka {

struct TStatusInfo {
  String Name;  // what the picture came from; empty for none
  bool Modified = false;
  bool HasSize = false;
  int Width = 0, Height = 0;  // at zoom 100
  int Zoom = 100;             // percent
};

class TStatusLine : public TStaticText {
 public:
  explicit TStatusLine(TComponent* AOwner);
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  // Shows AInfo; nothing is repainted when the text stays the same.
  void Show(const TStatusInfo& AInfo);
  const TStatusInfo& Info() const { return FInfo; }
  // "W × H px  Z %", or "Z %" without a size.
  static String SizeLine(const TStatusInfo& AInfo);
  // The name with the mark, elided in the middle to the line's width; the mark always shows.
  String NameLine(const TStatusInfo& AInfo) const;

 private:
  TStatusInfo FInfo;
};

}  // namespace ka
