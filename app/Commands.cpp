/*
 * Builds the table of window commands and derives both the context menu and the key map from it.
 * Actions and predicates are closures over the form, so they read its state when called, not when
 * the table is made, and must not outlive it. FillMenu asks the predicates once per filling;
 * WindowKeyMap ignores them and adds the strokes that belong to no menu entry.
 */
#include "app/Commands.h"

#include "app/Steer.h"
#include "app/Unit1.h"
#include "platform/Translate.h"

namespace ka {

namespace {

const TShiftState kCtrl{ssCtrl};
const TShiftState kCtrlShift{ssCtrl, ssShift};

// Ctrl++ is Ctrl+Shift+= on most keyboards, so Shift does not matter to the zoom keys.
std::vector<TKeyStroke> ShiftEither(std::initializer_list<uint16_t> AKeys) {
  // The plain Ctrl stroke of the first key comes first, and that is the one the menu shows:
  // VK_OEM_PLUS and VK_ADD give four strokes, shown as "Ctrl++".
  std::vector<TKeyStroke> strokes;
  for (uint16_t k : AKeys) strokes.insert(strokes.end(), {{k, kCtrl}, {k, kCtrlShift}});
  return strokes;
}

}  // namespace

std::vector<TCommand> WindowCommands(TForm1* F) {
  TkaContainerPanel* c = F->BackCtrl();
  auto any = [c] { return c->CtrlList()->Count() > 0; };
  auto selected = [c] { return c->CtrlList()->SelCount() > 0; };
  // Despite its name, the predicate is true while the zoom differs from AZoom. So "100 %" is
  // disabled at 100, and the zoom steps at their end of kZoomSteps.
  auto zoomIs = [c](int AZoom) { return [c, AZoom] { return c->ZoomCurrensValue() != AZoom; }; };
  // Has no action, so it must have no keys either: the key map calls Action without testing it.
  const TCommand separator{"-", nullptr, nullptr, {}};
  return {
      {Tr("Load…"), [F] { F->Button1Click(F->Button1); }, nullptr, {{'O', kCtrl}}},
      {Tr("Save…"), [F] { F->SaveCommand(); }, any, {{'S', kCtrl}}},
      {Tr("Copy"), [F] { F->CopyCommand(); }, any, {{'C', kCtrl}}},
      {Tr("Paste"), [F] { F->PasteCommand(); }, nullptr, {{'V', kCtrl}}},
      separator,
      {Tr("Undo"), [F] { F->UndoCommand(); }, [F] { return F->History() && F->History()->UndoCount() > 0; },
       {{'Z', kCtrl}}},
      {Tr("Redo"), [F] { F->RedoCommand(); }, [F] { return F->History() && F->History()->RedoCount() > 0; },
       {{'Z', kCtrlShift}, {'Y', kCtrl}}},
      separator,
      {Tr("Change colour…"), [F] { F->Button2Click(F->Button2); }, any, {}},
      {Tr("Transparent background"), [F] { F->Image1Click(F->Image1); }, any, {}},
      {Tr("Flip left-right"), [F] { F->FlipCommand(true); }, any, {{'H', {}}}},
      {Tr("Flip top-bottom"), [F] { F->FlipCommand(false); }, any, {{'V', {}}}},
      {Tr("Exact size…"), [F] { F->ExactSizeCommand(); }, any, {{'R', kCtrl}}},
      // The one Ctrl+Shift letter besides redo: every other one is no shortcut.
      {Tr("Trim"), [F] { F->TrimCommand(); }, any, {{'X', kCtrlShift}}},
      separator,
      {Tr("Fit"), [F] { F->FitCommand(); }, any, {{'F', {}}}},
      {Tr("Zoom in"), [F] { F->ZoomStep(1); }, zoomIs(kZoomSteps[std::size(kZoomSteps) - 1]),
       ShiftEither({VK_OEM_PLUS, VK_ADD})},
      {Tr("Zoom out"), [F] { F->ZoomStep(-1); }, zoomIs(kZoomSteps[0]), ShiftEither({VK_OEM_MINUS, VK_SUBTRACT})},
      {Tr("100 %"), [F] { F->ZoomStep(0); }, zoomIs(100), ShiftEither({'0'})},
      separator,
      {Tr("Select all"),
       [F, c] {
         c->SelectAllCtrls();
         F->RequestStatus();
       },
       any, {{'A', kCtrl}}},
      {Tr("Delete"), [F] { F->DeleteCommand(); }, selected, {{VK_DELETE, {}}}},
  };
}

// Enabled states are a snapshot, so the menu has to be filled again whenever they may have
// changed, as before it is shown.
void FillMenu(TPopupMenu* AMenu, const std::vector<TCommand>& ACommands) {
  std::vector<TMenuItem>& items = AMenu->Items();
  items.clear();
  for (const TCommand& cmd : ACommands) {
    TMenuItem item;
    item.Caption = cmd.Caption;
    // front() is undefined on an empty vector, and separators and some commands have no keys.
    if (!cmd.Keys.empty()) item.ShortCut = KeyText(cmd.Keys.front());
    item.Enabled = !cmd.Enabled || cmd.Enabled();
    if (cmd.Action) {
      // The handler keeps its own copy, because ACommands may be gone by the time the item is
      // clicked.
      const std::function<void()> action = cmd.Action;
      item.OnClick = [action](TObject*) { action(); };
    }
    items.push_back(std::move(item));
  }
}

String KeyText(const TKeyStroke& AStroke) {
  String text = AStroke.Shift.Contains(ssCtrl) ? "Ctrl+" : "";
  if (AStroke.Shift.Contains(ssShift)) text += "Shift+";
  switch (AStroke.Key) {
    case VK_OEM_PLUS: case VK_ADD: return text + "+";
    case VK_OEM_MINUS: case VK_SUBTRACT: return text + "−";
    case VK_DELETE: return text + "Delete";
    // Right for letters and digits, whose key codes equal their ASCII characters. Another key
    // needs a case above: VK_F10 is 0x79 and would show as "y".
    default: return text + char(AStroke.Key);
  }
}

// One binding per stroke, so Redo yields two. The table is a temporary, but each binding holds
// copies of its stroke and action.
std::vector<TKeyBinding> WindowKeyMap(TForm1* F) {
  std::vector<TKeyBinding> map;
  for (const TCommand& cmd : WindowCommands(F))
    for (const TKeyStroke& k : cmd.Keys)
      map.push_back({k, [action = cmd.Action] {
                       // The key counts as used even if the command found nothing to do, so Delete
                       // without a selection does not reach the focused control.
                       action();
                       return true;
                     }});
  const auto close = [F] {
    F->Close();
    return true;
  };
  const auto menu = [F] {
    F->ShowContextMenuForKeyboard();
    return true;
  };
  // These strokes have no menu entry, so KeyText is not asked to name them.
  map.insert(map.end(), {
                            {{'Q', kCtrl}, close},
                            {{'W', kCtrl}, close},
                            {{VK_F10, {ssShift}}, menu},
                            {{VK_APPS, {}}, menu},
                            // From the tool bar back to the surface; on the surface Escape is the
                            // surface's own.
                            {{VK_ESCAPE, {}},
                             [F] {
                               // The focus is looked up at each press; once the surface has it,
                               // the next Escape is passed on.
                               TkaContainerPanel* c = F->BackCtrl();
                               if (c->Focused() || F->ActiveControl() == c) return false;
                               F->SetActiveControl(c);
                               return true;
                             }},
                        });
  return map;
}

}  // namespace ka
