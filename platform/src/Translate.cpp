// The program's texts through the toolkit's translation mechanism.
#include "platform/Translate.h"

#include <QCoreApplication>

namespace ka {

String Tr(const char* AText) {
  if (!AText) return String();
  if (!QCoreApplication::instance()) return AText;
  return QCoreApplication::translate("kaResize", AText).toStdString();
}

String Tr(const char* AText, const String& AArg) {
  String s = Tr(AText);
  const size_t at = s.find("%1");
  if (at != String::npos) s.replace(at, 2, AArg);
  return s;
}

}  // namespace ka
