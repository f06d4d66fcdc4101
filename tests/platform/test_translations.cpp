// The toolkit's own texts (standard buttons, the open and colour dialogs) follow the user's
// language, as the tool bar's Japanese captions do. Runs as the environment has it, and once each
// under a Japanese and a German locale (none of which needs to be generated on the system).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/testing/TestDriver.h"

namespace ka {
namespace {

// The language messages are shown in: the first of these that is set, as the toolkit reads them.
std::string UiLanguage() {
  for (const char* v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* s = std::getenv(v); s && *s) return std::string(s).substr(0, 2);
  return "C";
}

struct TText {
  const char* Context;
  const char* Source;
  const char* Ja;
  const char* De;
};

const TText kTexts[] = {
    {"QPlatformTheme", "Cancel", "キャンセル", "Abbrechen"},  // every dialog's button
    {"QPlatformTheme", "Open", "開く", "Öffnen"},
    {"QFileDialog", "&Open", "開く(&O)", "&Öffnen"},
    {"QFileDialog", "Look in:", "アドレス:", "Suchen in:"},
    {"QColorDialog", "&Basic colors", "基本カラー(&B)", "Grundfar&ben"},
};

TEST(Translations, ToolkitTextsFollowTheUsersLanguage) {
  const std::string lang = UiLanguage();
  for (const TText& t : kTexts) {
    SCOPED_TRACE(std::string(t.Context) + " " + t.Source + ", language " + lang);
    const char* want = lang == "ja" ? t.Ja : lang == "de" ? t.De : t.Source;
    if (lang == "ja" || lang == "de" || lang == "en" || lang == "C")
      EXPECT_EQ(test::ToolkitText(t.Context, t.Source), want);
    else  // another language: only that something loads, if the system has it
      EXPECT_FALSE(test::ToolkitText(t.Context, t.Source).empty());
  }
}

}  // namespace
}  // namespace ka
