// The program's texts through the toolkit's translation mechanism.
#include "platform/Translate.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>
#include <memory>
#include <vector>

#include "platform/Files.h"
#include "platform/src/QtBridge.h"

namespace ka {

namespace {
// Owns the installed translator, since installTranslator takes no ownership.
std::unique_ptr<QTranslator>& Loaded() {
  static std::unique_ptr<QTranslator> loaded;
  return loaded;
}
}  // namespace

String Tr(const char* AText) {
  if (!AText) return String();
  // Before a Qt application exists the source text itself is returned, as it is when no
  // translation is found.
  if (!QCoreApplication::instance()) return AText;
  return QCoreApplication::translate("kaResize", AText).toStdString();
}

String Tr(const char* AText, std::initializer_list<String> AArgs) {
  const String text = Tr(AText);
  String out;
  // One pass over the already translated text, so translators may reorder the placeholders, and a
  // "%1" inside an argument is not expanded again.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      const size_t n = size_t(text[i + 1] - '1');
      // A number beyond the arguments stays as written; "%10" is read as %1 followed by 0.
      if (n < AArgs.size()) {
        out += *(AArgs.begin() + n);
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool LoadTranslations(const String& ADir) {
  if (!QCoreApplication::instance()) return false;
  std::unique_ptr<QTranslator>& loaded = Loaded();
  if (loaded) {
    // Unhooked before it is freed, as Qt keeps a plain pointer. If nothing loads below, the
    // earlier translation stays gone.
    QCoreApplication::removeTranslator(loaded.get());
    loaded.reset();
  }
  std::vector<String> dirs;
  if (!ADir.empty()) {
    dirs.push_back(ADir);
  } else {
    dirs.push_back(ProgramDir() + "/translations");
    const String data = InstalledDataDir();
    if (!data.empty()) dirs.push_back(data + "/translations");
  }
  for (const String& dir : dirs) {
    auto t = std::make_unique<QTranslator>();
    // The user's languages in their order of preference, each down to its bare language.
    if (t->load(QLocale(), QStringLiteral("kaResize"), QStringLiteral("_"), QStr(dir)) &&
        QCoreApplication::installTranslator(t.get())) {
      // Moving the unique_ptr leaves the QTranslator at the address Qt holds.
      loaded = std::move(t);
      return true;
    }
  }
  return false;
}

}  // namespace ka
