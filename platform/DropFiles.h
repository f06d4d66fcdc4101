// Files dragged onto a window from a file manager.
// Implemented in DropFiles.cpp.
#pragma once

#include <functional>
#include <vector>

#include "platform/Controls.h"

namespace ka {

// Asked at the drop, once the files are known: true when the drop is taken. While the drag is
// over the window only the offered types are looked at (fetching the list would wait for the
// source at every move): a drag of anything but files shows the "not allowed" cursor. File names
// are their bytes, UTF-8 or not.
using TDropFilesAccept = std::function<bool(const std::vector<String>& AFiles)>;
// Runs once the drop has completed (the source is no longer waiting), from the message loop.
using TDropFilesEvent = std::function<void(const std::vector<String>& AFiles)>;

// Makes AWindow and every child window that takes no drops of its own a drop target for files.
// Nil handlers stop it being one.
void DragAcceptFiles(TWinControl* AWindow, TDropFilesAccept AAccept, TDropFilesEvent AOnDrop);

}  // namespace ka
