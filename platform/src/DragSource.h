// Internal: the data of a drag out as the toolkit's, for the drag and the test driver.
#pragma once

#include <QByteArray>
#include <QMimeData>

#include "platform/DragSource.h"

namespace ka::internal {

QMimeData* NewDragMime(TDragData AData);
// Files as a text/uri-list, each name's bytes percent-encoded.
QByteArray UriList(const std::vector<String>& AFiles);

}  // namespace ka::internal
