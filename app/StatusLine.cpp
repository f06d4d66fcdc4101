/*
 * Builds a two-line caption from the last info given to Show, which is kept so that a change of
 * width can fit the name again.
 */
#include "app/StatusLine.h"

#include <string>

#include "platform/Translate.h"

namespace ka {

namespace {
constexpr char kModifiedMark[] = " *";
}

TStatusLine::TStatusLine(TComponent* AOwner) : TStaticText(AOwner) {
  SetAccessibleRole(arStaticText);
  SetAccessibleName(Tr("Status"));
  SetHint(Tr("The picture's file, a * while it has unsaved changes, its size in pixels at 100 % and the zoom"));
  SetAccessibleDescription(Hint());
}

void TStatusLine::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  const bool resized = AWidth != Width();
  TStaticText::SetBounds(ALeft, ATop, AWidth, AHeight);
  // The width alone decides how much of the name fits, so a move or a new height leaves the
  // caption as it is.
  if (resized) Show(FInfo);
}

String TStatusLine::SizeLine(const TStatusInfo& AInfo) {
  const String zoom = std::to_string(AInfo.Zoom) + " %";
  if (!AInfo.HasSize) return zoom;
  return std::to_string(AInfo.Width) + " × " + std::to_string(AInfo.Height) + " px  " + zoom;
}

String TStatusLine::NameLine(const TStatusInfo& AInfo) const {
  const String name = AInfo.Name.empty() ? Tr("no picture") : AInfo.Name;
  const String mark = AInfo.Modified ? kModifiedMark : "";
  // The mark's width comes off first: of 100 with a mark 8 wide, the name gets 92.
  const int room = Width() - TextWidth(mark);
  return (TextWidth(name) <= room ? name : ElideMiddle(name, room)) + mark;
}

void TStatusLine::Show(const TStatusInfo& AInfo) {
  FInfo = AInfo;
  SetCaption(NameLine(AInfo) + "\n" + SizeLine(AInfo));
}

}  // namespace ka
