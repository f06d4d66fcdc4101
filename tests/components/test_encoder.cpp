// Encoder lookup by MIME type: exact, case-sensitive, last match wins, CLSID only on a match.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/kaBaseDragResize.h"
#include "platform/GdiPlus.h"

namespace ka {
namespace {

// The encoders as the imaging services list them, read here on their own.
struct TEncoder {
  std::u16string Mime;
  CLSID Clsid;
};

// GDI+ is asked twice, first for the count and byte size, then for the data. The size covers the
// strings behind the records as well, so it is larger than count times the record size. Each MIME
// string is copied out, since the pointers lead into a buffer that ends with this function.
std::vector<TEncoder> ListEncoders() {
  uint32_t count = 0, size = 0;
  EXPECT_EQ(GdipGetImageEncodersSize(&count, &size), Ok);
  std::vector<TEncoder> out;
  if (size == 0) return out;
  // Units of max_align_t give the records a suitable alignment, and the extra unit covers the
  // remainder of the division.
  std::vector<std::max_align_t> buffer(size / sizeof(std::max_align_t) + 1);
  auto* codecs = reinterpret_cast<ImageCodecInfo*>(buffer.data());
  EXPECT_EQ(GdipGetImageEncoders(count, size, codecs), Ok);
  for (uint32_t i = 0; i < count; ++i) out.push_back({codecs[i].MimeType, codecs[i].Clsid});
  return out;
}

CLSID Sentinel() {
  CLSID c;
  c.D1 = 0xDEADBEEF;
  c.D2 = 0x1234;
  c.D4[7] = 0x5A;
  return c;
}

struct TMimeCase {
  const char* Name;
  std::string Mime;
  const char16_t* Listed;  // the MIME type it must match in the list, nullptr: none
};

TEST(GetEncoderClsid, ExactCaseSensitiveMatch) {
  const std::vector<TEncoder> encoders = ListEncoders();
  ASSERT_FALSE(encoders.empty());
  // The embedded terminator case is ten bytes long, so a comparison that stops at the NUL would
  // wrongly match it.
  const TMimeCase cases[] = {
      {"bmp", "image/bmp", u"image/bmp"},
      {"png", "image/png", u"image/png"},
      {"jpeg", "image/jpeg", u"image/jpeg"},
      {"capitals", "IMAGE/BMP", nullptr},
      {"mixed case", "Image/bmp", nullptr},
      {"bare word", "bmp", nullptr},
      {"empty", "", nullptr},
      {"prefix", "image/bm", nullptr},
      {"longer", "image/bmpx", nullptr},
      {"trailing space", "image/bmp ", nullptr},
      {"embedded terminator", std::string("image/bmp\0", 10), nullptr},
      {"not UTF-8", "image/bmp\xFF", nullptr},
      {"overlong slash", "image\xC0\xAF" "bmp", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    int expected = -1;
    // Without a match the result must be -1 and the caller's CLSID must keep its marker value,
    // which shows any write to it.
    CLSID expectedClsid = Sentinel();
    if (c.Listed) {
      for (size_t i = 0; i < encoders.size(); ++i)
        if (encoders[i].Mime == c.Listed) {
          expected = static_cast<int>(i);  // the last one counts
          expectedClsid = encoders[i].Clsid;
        }
      ASSERT_GE(expected, 0) << "the imaging services list no such encoder";
    }
    CLSID clsid = Sentinel();
    EXPECT_EQ(GetEncoderClsid(c.Mime, clsid), expected);
    EXPECT_EQ(clsid, expectedClsid);
  }
}

// Uses the CLSID for a real save, since a matching index alone doesn't prove it usable. A BMP
// stream starts with the letters BM.
TEST(GetEncoderClsid, FoundClsidSavesABmp) {
  CLSID clsid;
  ASSERT_GE(GetEncoderClsid("image/bmp", clsid), 0);
  TGPBitmap bitmap(3, 2);
  TBytesStream stream;
  ASSERT_EQ(bitmap.Save(stream, clsid), Ok);
  ASSERT_GE(stream.Size(), 2);
  EXPECT_EQ(stream.Bytes()[0], 'B');
  EXPECT_EQ(stream.Bytes()[1], 'M');
}

}  // namespace
}  // namespace ka
