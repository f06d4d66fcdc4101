// The program's own texts in the user's language.
// Implemented in Translate.cpp.
#pragma once

#include <initializer_list>

#include "platform/Types.h"

namespace ka {

// AText (English, UTF-8) in the language of the user's locale, from the program's translations;
// AText itself where there is none. The toolkit need not be running.
String Tr(const char* AText);
// The same with "%1", "%2"... in the translated text replaced by AArgs, so that a translation may
// put them in its own order.
String Tr(const char* AText, std::initializer_list<String> AArgs);

// Loads the program's translations (kaResize_<language>.qm) for the user's locale from ADir, or,
// when it is empty, from translations/ beside the program, else from the installed data's
// translations/; they replace those loaded before. False when there is none for the locale (the
// English sources then show) or no application runs yet.
bool LoadTranslations(const String& ADir = String());

}  // namespace ka
