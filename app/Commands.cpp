#include "app/Commands.h"

#include "app/Steer.h"
#include "app/Unit1.h"
#include "platform/Translate.h"

namespace ka {

std::vector<TCommand> WindowCommands(TForm1* F) {
  TkaContainerPanel* c = F->BackCtrl();
  auto any = [c] { return c->CtrlList()->Count() > 0; };
  auto selected = [c] { return c->CtrlList()->SelCount() > 0; };
  auto zoomIs = [c](int AZoom) { return [c, AZoom] { return c->ZoomCurrensValue() != AZoom; }; };
  const TCommand separator{"-", "", nullptr, nullptr};
  return {
      {Tr("Load…"), "Ctrl+O", [F] { F->Button1Click(F->Button1); }, nullptr},
      {Tr("Save…"), "Ctrl+S", [F] { F->SaveCommand(); }, any},
      {Tr("Copy"), "Ctrl+C", [F] { F->CopyCommand(); }, any},
      {Tr("Paste"), "Ctrl+V", [F] { F->PasteCommand(); }, nullptr},
      separator,
      {Tr("Undo"), "Ctrl+Z", [F] { F->UndoCommand(); }, [F] { return F->History() && F->History()->UndoCount() > 0; }},
      {Tr("Redo"), "Ctrl+Shift+Z", [F] { F->RedoCommand(); },
       [F] { return F->History() && F->History()->RedoCount() > 0; }},
      separator,
      {Tr("Change colour…"), "", [F] { F->Button2Click(F->Button2); }, any},
      {Tr("Transparent background"), "", [F] { F->Image1Click(F->Image1); }, any},
      {Tr("Flip left-right"), "H", [F] { F->FlipCommand(true); }, any},
      {Tr("Flip top-bottom"), "V", [F] { F->FlipCommand(false); }, any},
      {Tr("Exact size…"), "Ctrl+R", [F] { F->ExactSizeCommand(); }, any},
      {Tr("Trim"), "Ctrl+Shift+X", [F] { F->TrimCommand(); }, any},
      separator,
      {Tr("Fit"), "F", [F] { F->FitCommand(); }, any},
      {Tr("Zoom in"), "Ctrl++", [F] { F->ZoomStep(1); }, zoomIs(kZoomSteps[std::size(kZoomSteps) - 1])},
      {Tr("Zoom out"), "Ctrl+−", [F] { F->ZoomStep(-1); }, zoomIs(kZoomSteps[0])},
      {Tr("100 %"), "Ctrl+0", [F] { F->ZoomStep(0); }, zoomIs(100)},
      separator,
      {Tr("Select all"), "Ctrl+A", [c] { c->SelectAllCtrls(); }, any},
      {Tr("Delete"), "Delete", [F] { F->DeleteCommand(); }, selected},
  };
}

void FillMenu(TPopupMenu* AMenu, const std::vector<TCommand>& ACommands) {
  std::vector<TMenuItem>& items = AMenu->Items();
  items.clear();
  for (const TCommand& cmd : ACommands) {
    TMenuItem item;
    item.Caption = cmd.Caption;
    item.ShortCut = cmd.Key;
    item.Enabled = !cmd.Enabled || cmd.Enabled();
    if (cmd.Action) {
      const std::function<void()> action = cmd.Action;
      item.OnClick = [action](TObject*) { action(); };
    }
    items.push_back(std::move(item));
  }
}

}  // namespace ka
