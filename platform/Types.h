// Basic value types, constants and helpers of the framework.
// Implemented in Types.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace ka {

using String = std::string;  // UTF-8 throughout

// The text as UTF-16. A byte that starts no sequence, and a sequence that is malformed, overlong,
// a surrogate or past U+10FFFF, gives one U+FFFD and the conversion goes on at the next byte; a
// lead byte whose sequence would run past the end of the text gives one U+FFFD and ends it.
std::u16string Utf8ToUtf16(const String& AText);
// The text with A to Z made lower case; every other byte, UTF-8 included, as it is.
String LowerCase(String AText);

struct TPoint {
  int X = 0;
  int Y = 0;
  TPoint() = default;
  TPoint(int AX, int AY) : X(AX), Y(AY) {}
  bool operator==(const TPoint&) const = default;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  TRect() = default;
  TRect(int ALeft, int ATop, int ARight, int ABottom)
      : Left(ALeft), Top(ATop), Right(ARight), Bottom(ABottom) {}
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  // Half-open containment, as Win32 PtInRect.
  bool Contains(TPoint P) const { return P.X >= Left && P.X < Right && P.Y >= Top && P.Y < Bottom; }
  // The same rectangle with Left <= Right and Top <= Bottom.
  TRect Normalized() const;
  bool operator==(const TRect&) const = default;
};

inline TRect Rect(int ALeft, int ATop, int ARight, int ABottom) { return TRect(ALeft, ATop, ARight, ABottom); }
inline TRect Bounds(int ALeft, int ATop, int AWidth, int AHeight) {
  return TRect(ALeft, ATop, ALeft + AWidth, ATop + AHeight);
}
inline TPoint Point(int AX, int AY) { return TPoint(AX, AY); }

// Win32 IntersectRect: true only when the intersection has positive width and height;
// ADest is then the intersection, otherwise all zero.
bool IntersectRect(TRect& ADest, const TRect& A, const TRect& B);
// a * b / c with a 64-bit product, rounded to nearest with halves away from zero;
// -1 when c is 0 (as Win32).
int MulDiv(int a, int b, int c);
void Sleep(unsigned AMilliseconds);

// ---- colours: 0x00BBGGRR ----
using TColor = int32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000F);     // system colour
constexpr TColor clWindowText = static_cast<TColor>(0xFF000008);  // system colour
constexpr TColor clBtnShadow = static_cast<TColor>(0xFF000010);
constexpr TColor clBtnHighlight = static_cast<TColor>(0xFF000014);
constexpr TColor clNone = 0x1FFFFFFF;
// Resolves system colours to plain 0x00BBGGRR.
TColor ColorToRGB(TColor AColor);
inline int GetRValue(TColor C) { return C & 0xFF; }
inline int GetGValue(TColor C) { return (C >> 8) & 0xFF; }
inline int GetBValue(TColor C) { return (C >> 16) & 0xFF; }
inline TColor RGB(int R, int G, int B) { return (R & 0xFF) | ((G & 0xFF) << 8) | ((B & 0xFF) << 16); }

// ---- small set of enum values ----
template <typename E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> AItems) {
    for (E e : AItems) FBits |= Bit(e);
  }
  constexpr bool Contains(E e) const { return (FBits & Bit(e)) != 0; }
  constexpr TSet& Include(E e) { FBits |= Bit(e); return *this; }
  constexpr TSet& Exclude(E e) { FBits &= ~Bit(e); return *this; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr bool operator==(const TSet&) const = default;
  constexpr TSet operator+(TSet o) const { TSet r; r.FBits = FBits | o.FBits; return r; }
  constexpr TSet operator-(TSet o) const { TSet r; r.FBits = FBits & ~o.FBits; return r; }

 private:
  static constexpr uint32_t Bit(E e) { return 1u << static_cast<unsigned>(e); }
  uint32_t FBits = 0;
};

enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateItem>;

enum TMouseButton { mbLeft, mbRight, mbMiddle };

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };

// ---- cursors ----
using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crArrow = -2;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;

// ---- virtual-key codes ----
constexpr uint16_t VK_TAB = 0x09;
constexpr uint16_t VK_RETURN = 0x0D;
constexpr uint16_t VK_SHIFT = 0x10;
constexpr uint16_t VK_CONTROL = 0x11;
constexpr uint16_t VK_ESCAPE = 0x1B;
constexpr uint16_t VK_SPACE = 0x20;
constexpr uint16_t VK_LEFT = 0x25;
constexpr uint16_t VK_UP = 0x26;
constexpr uint16_t VK_RIGHT = 0x27;
constexpr uint16_t VK_DOWN = 0x28;
constexpr uint16_t VK_DELETE = 0x2E;
constexpr uint16_t VK_APPS = 0x5D;  // the menu key
constexpr uint16_t VK_F10 = 0x79;
constexpr uint16_t VK_ADD = 0x6B;       // keypad +
constexpr uint16_t VK_SUBTRACT = 0x6D;  // keypad -
constexpr uint16_t VK_OEM_PLUS = 0xBB;  // the = and + key
constexpr uint16_t VK_OEM_MINUS = 0xBD; // the - and _ key

// ---- messages ----
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

constexpr uint32_t WM_GETDLGCODE = 0x0087;
constexpr uint32_t WM_APP = 0x8000;
constexpr uint32_t CM_BASE = 0xB000;
constexpr uint32_t CM_HITTEST = CM_BASE + 10;         // 0xB00A: WParam X, LParam Y (control coordinates)
constexpr uint32_t CM_VISIBLECHANGED = CM_BASE + 11;  // 0xB00B
constexpr uint32_t CM_COLORCHANGED = CM_BASE + 13;    // 0xB00D
constexpr LRESULT DLGC_WANTARROWS = 1;

struct TMessage {
  uint32_t Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

// ---- errors raised by the framework ----
class Exception : public std::runtime_error {
 public:
  explicit Exception(const String& AMessage) : std::runtime_error(AMessage) {}
  String Message() const { return what(); }
};
class EFOpenError : public Exception {
 public:
  using Exception::Exception;
};
class EFCreateError : public Exception {
 public:
  using Exception::Exception;
};
class EReadError : public Exception {
 public:
  using Exception::Exception;
};
class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};
class EOutOfResources : public Exception {
 public:
  using Exception::Exception;
};
class EArgumentOutOfRangeException : public Exception {
 public:
  using Exception::Exception;
};

// ---- environment ----
String GetEnvironmentVariable(const String& AName);  // empty when unset

}  // namespace ka
