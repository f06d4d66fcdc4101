/*
 * Helpers for text, rectangles, integers and colours, with thin wrappers for sleeping and the
 * environment. The functions do not call one another and keep nothing between calls. Bad input
 * shows in the result: an empty intersection clears its destination, a division by zero gives -1,
 * and broken UTF-8 becomes U+FFFD.
 */
#include "platform/Types.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace ka {

// ASCII only, whatever the locale; the bytes of multi-byte UTF-8 characters pass unchanged.
String LowerCase(String AText) {
  for (char& c : AText)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return AText;
}

TRect TRect::Normalized() const {
  return TRect(std::min(Left, Right), std::min(Top, Bottom), std::max(Left, Right), std::max(Top, Bottom));
}

bool IntersectRect(TRect& ADest, const TRect& A, const TRect& B) {
  TRect r(std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right), std::min(A.Bottom, B.Bottom));
  if (r.Right <= r.Left || r.Bottom <= r.Top) {
    ADest = TRect();
    return false;
  }
  ADest = r;
  return true;
}

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  int64_t p = int64_t(a) * int64_t(b);
  // Division truncates and the remainder takes p's sign: 7*1/2 gives q 3 and r 1, rounded to 4.
  // The direction comes from p and c because q may be 0, as in 1*1/-2, which gives -1.
  int64_t q = p / c;
  int64_t r = p % c;
  // Halves round away from zero.
  if (2 * (r < 0 ? -r : r) >= (c < 0 ? -int64_t(c) : int64_t(c))) q += ((p < 0) != (c < 0)) ? -1 : 1;
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<int>(q);
}

std::u16string Utf8ToUtf16(const String& AText) {
  std::u16string out;
  size_t i = 0;
  const size_t n = AText.size();
  while (i < n) {
    auto b = static_cast<unsigned char>(AText[i]);
    char32_t cp;
    int extra;
    if (b < 0x80) {
      cp = b;
      extra = 0;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      extra = 3;
    } else {
      out.push_back(u'\xFFFD');
      ++i;
      continue;
    }
    // A sequence cut off by the end gives one U+FFFD and ends the conversion; the check also keeps
    // AText[i + k] in range.
    if (extra > 0 && i + extra >= n) {
      out.push_back(u'\xFFFD');
      break;
    }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      auto c = static_cast<unsigned char>(AText[i + k]);
      if ((c & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not text.
    static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (ok && (cp < kMin[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)) ok = false;
    if (!ok) {
      out.push_back(u'\xFFFD');
      // Only one byte is skipped, so C3 41 gives U+FFFD and then 'A'.
      ++i;
      continue;
    }
    i += extra + 1;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 here, giving the pair D83D DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

void Sleep(unsigned AMilliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(AMilliseconds)); }

TColor ColorToRGB(TColor AColor) {
  // Negative values are symbolic colours chosen by their low byte; others keep their low 24 bits.
  if (AColor >= 0) return AColor & 0xFFFFFF;
  switch (AColor & 0xFF) {
    case 0x0F: return RGB(240, 240, 240);  // button face
    case 0x08: return RGB(0, 0, 0);        // window text
    case 0x10: return RGB(160, 160, 160);  // button shadow
    case 0x14: return RGB(255, 255, 255);  // button highlight
    default: return RGB(240, 240, 240);
  }
}

String GetEnvironmentVariable(const String& AName) {
  const char* v = std::getenv(AName.c_str());
  return v ? String(v) : String();
}

}  // namespace ka
