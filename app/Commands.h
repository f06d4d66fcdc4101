// The window's commands in one table: the context menu lists them with their keys, and the key
// map is made from the same entries. A command of a new feature is one more entry here.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Controls.h"

namespace ka {

class TForm1;

// A key with the modifiers held, exactly: Shift and Ctrl. With Alt no key is a shortcut.
struct TKeyStroke {
  uint16_t Key = 0;
  TShiftState Shift;
  bool operator==(const TKeyStroke&) const = default;
};

struct TCommand {
  String Caption;  // "-" is a separator
  std::function<void()> Action;
  std::function<bool()> Enabled;  // nil: always enabled
  // The strokes that run it, enabled or not (the command itself sees whether there is anything
  // to do); the menu shows the first.
  std::vector<TKeyStroke> Keys;
};

// Every command of AForm, in the menu's order.
std::vector<TCommand> WindowCommands(TForm1* AForm);
// AMenu's items made from ACommands, enabled as they are now.
void FillMenu(TPopupMenu* AMenu, const std::vector<TCommand>& ACommands);
// As the menu shows a stroke: "Ctrl+Shift+Z", "Ctrl++", "Delete".
String KeyText(const TKeyStroke& AStroke);

struct TKeyBinding {
  TKeyStroke Stroke;
  std::function<bool()> Run;  // false: the key is left to the focused control
};
// Every stroke the window takes before its focused control does: the commands' keys and those of
// no menu entry. A stroke not in it is no shortcut.
std::vector<TKeyBinding> WindowKeyMap(TForm1* AForm);

}  // namespace ka
