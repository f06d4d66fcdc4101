// The toolkit's own texts (standard buttons, the open and colour dialogs) follow the user's
// language, as the tool bar's Japanese captions do. Runs as the environment has it, and once each
// under a Japanese and a German locale (none of which needs to be generated on the system).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/Translate.h"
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

// The program's own texts come from its .qm files, for Japanese and English; any other language
// shows the English sources.
TEST(Translations, OwnTextsFollowTheUsersLanguage) {
  test::EnsureApplication();
  const std::string lang = UiLanguage();
  const bool found = LoadTranslations(KA_QM_DIR);
  EXPECT_EQ(found, lang == "ja" || lang == "en");
  struct TOwn {
    const char* Source;
    const char* Ja;
  };
  const TOwn texts[] = {
      {"Load a picture (Ctrl+O)", "画像を読み込む (Ctrl+O)"},
      {"Flip left-right", "左右反転"},
      {"clipboard", "クリップボード"},
  };
  for (const TOwn& t : texts) EXPECT_EQ(Tr(t.Source), lang == "ja" ? t.Ja : t.Source) << t.Source;
  // A folder without translations takes the loaded ones away again.
  EXPECT_FALSE(LoadTranslations(KA_QM_DIR "/none"));
  EXPECT_EQ(Tr("Flip left-right"), "Flip left-right");
}

}  // namespace
}  // namespace ka
