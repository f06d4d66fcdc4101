// The framework's text conversion: UTF-8 in, UTF-16 out, every malformed byte visible as U+FFFD.
#include <gtest/gtest.h>

#include <string>

#include "platform/Types.h"

namespace ka {
namespace {

TEST(Utf8ToUtf16, ConvertsAndMarksMalformedInput) {
  const struct {
    const char* Name;
    std::string In;
    std::u16string Out;
  } kCases[] = {
      {"empty", "", u""},
      {"ASCII", "image/bmp", u"image/bmp"},
      {"embedded zero", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"two bytes", "\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
      {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
      {"highest below surrogates", "\xED\x9F\xBF", u"\uD7FF"},
      {"four bytes: surrogate pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
      {"highest code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
      {"lone continuation byte", "a\x80" "b", u"a\uFFFDb"},
      {"byte that starts nothing", "\xFF\xFE", u"\uFFFD\uFFFD"},
      // A bad sequence costs one mark for its lead byte; its remaining bytes are then read anew.
      {"lead without continuation", "\xC3(", u"\uFFFD("},
      {"continuation cut by a lead", "\xE2\x82\xC3\xA9", u"\uFFFD\uFFFD\u00E9"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      // A sequence the text ends in the middle of gives one mark and nothing after it.
      {"cut at the end", "ab\xF0\x9F\x98", u"ab\uFFFD"},
      {"lead byte last", "ab\xC3", u"ab\uFFFD"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Utf8ToUtf16(c.In), c.Out);
  }
}

}  // namespace
}  // namespace ka
