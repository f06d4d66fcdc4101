// Internal: the Qt objects behind the framework's opaque types. Included only by platform sources.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <memory>

#include "platform/GdiPlus.h"
#include "platform/Graphics.h"

namespace ka {

// A canvas draws either through a painter bound by a control's paint, or onto a bitmap.
struct TCanvasImpl {
  QPainter* Painter = nullptr;  // bound while a control paints
  // The area the window's paint redraws, in the painter's window coordinates (those of
  // QPainter::window(), before any world transform); empty when not known. What lies outside it
  // is clipped away by the window system, so drawing it costs without showing.
  QRect Dirty;
  TBitmap* Bitmap = nullptr;    // set for a bitmap's canvas
  // The window's painter state while its children paint: each child's clip and origin are set
  // from it, which costs less than saving and restoring the whole state per child.
  QTransform ChildBase;
  QRect ChildBaseClip;
  bool ChildBaseClipped = false;
};

// The native window of a windowed control, deleted with it.
struct TWindowImpl {
  QPointer<QWidget> Widget;
  // Repaint requests since the last paint: past a few dozen separate areas the toolkit's
  // region of them costs more to keep than a repaint of the whole window.
  int PendingAreas = 0;
  bool WholePending = false;
  // Requests next to each other are joined into one rectangle: a moving control and its
  // companions then repaint as one area, which clips and fills faster than many small ones.
  QRect PendingJoined;
  ~TWindowImpl();
};

struct GpBitmap {
  QImage Image;  // QImage::Format_ARGB32: 0xAARRGGBB, not premultiplied
  bool Locked = false;
  TBitmapData LockData;  // the active lock
  // Transparent black throughout, as created and not yet locked or drawn on.
  bool KnownClear = false;
  // A small picture's premultiplied copy, drawn in its place, and the picture's cache key when it
  // was made (the key changes with every write to the picture).
  QImage DrawCopy;
  qint64 DrawCopyKey = 0;
  // Whether every pixel has alpha 255, and the picture's cache key when that was found (0: not
  // known).
  bool Opaque = false;
  qint64 OpaqueKey = 0;
  // An opaque picture's own bytes read as RGB32 (no copy), and the picture's cache key when it was
  // made: what a window draws in its place.
  QImage RgbView;
  qint64 RgbViewKey = 0;
  // The picture as a window's draw at a reduced scale shows it, in device pixels, made once per
  // change of the picture or of that draw: the picture's cache key, the source rectangle, the
  // transform it was drawn with (onto the level's own origin) and its smoothing, which describe
  // the last draw asked for even while no level is made yet.
  QImage Level;
  qint64 LevelKey = 0;
  QRect LevelSource;
  QTransform LevelTransform;
  bool LevelSmooth = false;
};

struct GpGraphics {
  QPainter* Painter = nullptr;              // the painter drawn with
  GpBitmap* Target = nullptr;               // the bitmap painted on, if one is
  QRect Dirty;                              // the canvas's dirty area (TCanvasImpl::Dirty)
  std::unique_ptr<QPainter> OwnedPainter;   // for a bitmap target
  InterpolationMode Interpolation = InterpolationModeDefault;
};

// Nothing to hold: drawing ignores the wrap settings (see GdipDrawImageRectRectI).
struct GpImageAttributes {};

inline QString QStr(const String& S) { return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size())); }
inline String StdStr(const QString& S) { return S.toUtf8().toStdString(); }
// A file name the toolkit gives (a dialog's choice) as the bytes of the file it names: a name
// that is not UTF-8 reaches the toolkit with its bad bytes replaced, so each missing part of the
// path is looked up among its folder's entries by how the toolkit shows them. ASuggested, the
// name the dialog was given, wins when the choice shows the same.
String FileNameOf(const QString& AChosen, const String& ASuggested = String());
inline QColor QCol(TColor C) {
  C = ColorToRGB(C);
  return QColor(GetRValue(C), GetGValue(C), GetBValue(C));
}
inline QRect QRct(const TRect& R) { return QRect(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top); }

// A new ARGB32 image over a buffer of its own (rows with no gap), zero-filled on request, with
// ASlack bytes more after the pixels for a decoder's use; null when the memory is not there.
// Reported to the test hooks as a picture's buffer.
QImage NewPixelImage(int AWidth, int AHeight, bool AZeroed, size_t ASlack = 0);

// The bitmap's pixels as an image over its own storage (no copy). Format_RGB32 ignores the
// fourth byte only when it is 0xFF, so 32-bit bitmaps are drawn through OpaqueCopy instead.
QImage BitmapView(TBitmap& ABitmap);
// A copy with every pixel made opaque, for drawing a framework bitmap.
QImage OpaqueCopy(const TBitmap& ABitmap);

}  // namespace ka
