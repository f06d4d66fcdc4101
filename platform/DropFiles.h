// Files dragged onto a window from a file manager.
#pragma once

#include <functional>
#include <vector>

#include "platform/Controls.h"

namespace ka {

// Asked while a drag of files is over the window: true when the drop would be taken. A drag it
// refuses, and a drag of anything but local files, shows the "not allowed" cursor.
using TDropFilesAccept = std::function<bool(const std::vector<String>& AFiles)>;
// Runs once the drop has completed (the source is no longer waiting), from the message loop.
using TDropFilesEvent = std::function<void(const std::vector<String>& AFiles)>;

// Makes AWindow and every child window that takes no drops of its own a drop target for files.
// Nil handlers stop it being one.
void DragAcceptFiles(TWinControl* AWindow, TDropFilesAccept AAccept, TDropFilesEvent AOnDrop);

}  // namespace ka
