// The program's texts through the toolkit's translation mechanism.
#include "platform/Translate.h"

#include <QCoreApplication>

namespace ka {

String Tr(const char* AText) {
  if (!AText) return String();
  if (!QCoreApplication::instance()) return AText;
  return QCoreApplication::translate("kaResize", AText).toStdString();
}

}  // namespace ka
