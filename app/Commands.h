// The window's commands in one table: the context menu lists them with their keys. A command of
// a new feature is one more entry here.
#pragma once

#include <functional>
#include <vector>

#include "platform/Controls.h"

namespace ka {

class TForm1;

struct TCommand {
  String Caption;  // "-" is a separator
  String Key;      // as shown beside the caption; empty for none
  std::function<void()> Action;
  std::function<bool()> Enabled;  // nil: always enabled
};

// Every command of AForm, in the menu's order.
std::vector<TCommand> WindowCommands(TForm1* AForm);
// AMenu's items made from ACommands, enabled as they are now.
void FillMenu(TPopupMenu* AMenu, const std::vector<TCommand>& ACommands);

}  // namespace ka
