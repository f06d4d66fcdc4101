// Imaging services on Qt: 32-bit ARGB bitmaps held as QImage (Format_ARGB32, bytes B, G, R, A),
// their pixel locks and the wrapper classes. Decoding, drawing and encoding have rooms of their
// own (GdiPlusDecode.cpp, GdiPlusDraw.cpp, GdiPlusEncode.cpp).
#include <cstdlib>
#include <cstring>

#include "platform/GdiPlus.h"
#include "platform/src/GdiPlusObjects.h"
#include "platform/src/HugePages.h"
#include "platform/src/QtBridge.h"
#include "platform/src/TestHooks.h"

namespace ka {

namespace {

// QImage calls this with the buffer pointer once the last image sharing the pixels is gone, so the
// memory must come from malloc or calloc.
void FreePixels(void* AData) { std::free(AData); }

}  // namespace

// Gives a null image when the size is refused or memory runs out. Unless AZeroed is set the pixels
// hold garbage, so the caller must write every one. ASlack adds bytes after the last row that the
// image itself does not count; the PNG reader asks for them.
QImage NewPixelImage(int AWidth, int AHeight, bool AZeroed, size_t ASlack) {
  if (AWidth <= 0 || AHeight <= 0 || !ImageSizeAllowed(AWidth, AHeight)) return QImage();
  // Each factor is widened before multiplying: 30000 x 20000 x 4 is 2,400,000,000, more than an
  // int holds.
  const size_t bytes = size_t(AWidth) * size_t(AHeight) * 4;
  void* data = AZeroed ? std::calloc(bytes + ASlack, 1) : std::malloc(bytes + ASlack);
  if (!data) return QImage();
  // A large picture is fresh memory from the kernel, not touched yet (calloc need not clear it).
  internal::AdviseHugePages(data, bytes + ASlack);
  if (internal::TTestHooks* h = internal::TestHooks()) h->OnPixelsAllocated(bytes);
  // The stride is exactly four bytes a pixel, so rows follow each other without padding. From here
  // the image owns the buffer.
  QImage img(static_cast<uchar*>(data), AWidth, AHeight, qsizetype(AWidth) * 4, QImage::Format_ARGB32, FreePixels,
             data);
  // A null image has not taken the buffer over, so its cleanup function will not run and the
  // memory is released here.
  if (img.isNull()) std::free(data);
  return img;
}

// ---- stream adapter ----

TStreamAdapter::TStreamAdapter(TBytesStream* AStream, TStreamOwnership AOwnership)
    : FStream(AStream), FOwnership(AOwnership) {}

// With any ownership other than soOwned the stream stays the caller's to delete.
TStreamAdapter::~TStreamAdapter() {
  if (FOwnership == soOwned) delete FStream;
}

// ---- start and end ----

TStatus GdiplusStartup() { return Ok; }
void GdiplusShutdown() {}

// ---- bitmaps ----

TStatus GdipCreateBitmapFromScan0(int AWidth, int AHeight, int AStride, PixelFormat AFormat, uint8_t* AScan0,
                                  GpBitmap** ABitmap) {
  if (!ABitmap) return InvalidParameter;
  *ABitmap = nullptr;
  if (AWidth <= 0 || AHeight <= 0 || AFormat != PixelFormat32bppARGB) return InvalidParameter;
  if (!ImageSizeAllowed(AWidth, AHeight)) return OutOfMemory;
  QImage img;
  if (AScan0) {
    // The caller's buffer is the bitmap's memory, as the library does it.
    if (AStride < int64_t(AWidth) * 4 || AStride % 4 != 0) return InvalidParameter;
    // No cleanup function is given: the caller keeps ownership, and the buffer must outlive the
    // bitmap. For a width of 10 the stride must be a multiple of 4 and at least 40; a negative one
    // is refused above.
    img = QImage(AScan0, AWidth, AHeight, AStride, QImage::Format_ARGB32);
  } else {
    if (AStride != 0) return InvalidParameter;
    // Zeroed by the system as pages are first touched, not by a pass over the whole bitmap.
    img = NewPixelImage(AWidth, AHeight, true);
    if (img.isNull()) return OutOfMemory;
  }
  *ABitmap = NewBitmap(std::move(img));
  // Only memory zeroed here counts as clear, since a caller's buffer may hold anything.
  // DrawOntoClear relies on that flag to write pixels without blending.
  if (!*ABitmap) return OutOfMemory;
  (*ABitmap)->KnownClear = !AScan0;
  return Ok;
}

TStatus GdipDisposeImage(GpImage* AImage) {
  if (!AImage) return InvalidParameter;
  DeleteObject(AImage);
  return Ok;
}

TStatus GdipGetImageWidth(GpImage* AImage, uint32_t* AWidth) {
  if (!AImage || !AWidth) return InvalidParameter;
  *AWidth = uint32_t(AImage->Image.width());
  return Ok;
}

TStatus GdipGetImageHeight(GpImage* AImage, uint32_t* AHeight) {
  if (!AImage || !AHeight) return InvalidParameter;
  *AHeight = uint32_t(AImage->Image.height());
  return Ok;
}

// The answer is constant because bitmaps are held in this one format; an empty picture reports it
// too.
TStatus GdipGetImagePixelFormat(GpImage* AImage, PixelFormat* AFormat) {
  if (!AImage || !AFormat) return InvalidParameter;
  *AFormat = PixelFormat32bppARGB;
  return Ok;
}

TStatus GdipCloneImage(GpImage* AImage, GpImage** AClone) {
  if (!AClone) return InvalidParameter;
  *AClone = nullptr;
  if (!AImage) return InvalidParameter;
  if (AImage->Locked) return WrongState;
  // Deep: the clone shares no pixels.
  const QImage& src = AImage->Image;
  QImage copy;
  // An empty picture clones to another empty picture, with Ok.
  if (!src.isNull()) {
    // Left unzeroed because the row copies below fill it completely. They go row by row since a
    // source over a caller's buffer may have a longer stride than the copy.
    copy = NewPixelImage(src.width(), src.height(), false);
    if (copy.isNull()) return OutOfMemory;
    const size_t rowBytes = size_t(src.width()) * 4;
    for (int y = 0; y < src.height(); ++y) std::memcpy(copy.bits() + size_t(y) * rowBytes, src.constScanLine(y), rowBytes);
  }
  *AClone = NewBitmap(std::move(copy));
  // The pixels are identical, so what is known about the source being clear holds for the clone as
  // well.
  if (!*AClone) return OutOfMemory;
  (*AClone)->KnownClear = AImage->KnownClear;
  return Ok;
}

TStatus GdipBitmapLockBits(GpBitmap* ABitmap, const TGPRect* ARect, uint32_t AFlags, PixelFormat AFormat,
                           TBitmapData* AData) {
  if (!ABitmap || !AData) return InvalidParameter;
  // One lock at a time: LockData has room for a single one, and drawing, cloning and pixel reads
  // are refused until it is released.
  if (ABitmap->Locked) return WrongState;
  QImage& img = ABitmap->Image;
  if (img.isNull() || AFormat != PixelFormat32bppARGB) return InvalidParameter;
  // At least one of read and write must be asked for, and no bit above the lowest three may be
  // set.
  if ((AFlags & (ImageLockModeRead | ImageLockModeWrite)) == 0 || (AFlags & ~7u)) return InvalidParameter;
  if (AFlags & ImageLockModeUserInputBuf) return NotImplemented;
  TGPRect r = ARect ? *ARect : TGPRect(0, 0, img.width(), img.height());
  // The sums are made in 64 bits: X = 2147483647 with Width = 1 would overflow an int and could
  // slip past the check.
  if (r.X < 0 || r.Y < 0 || r.Width <= 0 || r.Height <= 0 || int64_t(r.X) + r.Width > img.width() ||
      int64_t(r.Y) + r.Height > img.height())
    return InvalidParameter;
  // In place: the held format already is the locked one. A lock for reading only keeps the
  // picture's cache key, and with it what is kept to draw it (its opacity, its reduced level); a
  // lock that may write renews the key.
  uchar* bits = (AFlags & ImageLockModeWrite) ? img.bits() : const_cast<uchar*>(img.constBits());
  if (!bits) return OutOfMemory;
  AData->Width = uint32_t(r.Width);
  AData->Height = uint32_t(r.Height);
  AData->Stride = int32_t(img.bytesPerLine());
  AData->Format = AFormat;
  // Points at the rectangle's first pixel. In a picture 100 wide, X = 3 and Y = 2 give 2 * 400 + 3
  // * 4 = 812 bytes in. The stride stays the whole picture's, so callers must step by it and not
  // by Width * 4.
  AData->Scan0 = bits + qsizetype(r.Y) * img.bytesPerLine() + qsizetype(r.X) * 4;
  AData->Reserved = 0;
  ABitmap->Locked = true;
  // Dropped for a reading lock too, so later draws onto this bitmap take the general path.
  ABitmap->KnownClear = false;
  ABitmap->LockData = *AData;
  return Ok;
}

// Nothing is copied back, because the lock handed out the picture's own memory.
TStatus GdipBitmapUnlockBits(GpBitmap* ABitmap, TBitmapData* AData) {
  if (!ABitmap || !AData) return InvalidParameter;
  if (!ABitmap->Locked) return WrongState;
  // The start address alone identifies the lock; on a mismatch the bitmap stays locked.
  if (AData->Scan0 != ABitmap->LockData.Scan0) return InvalidParameter;
  ABitmap->Locked = false;
  ABitmap->LockData = TBitmapData();
  return Ok;
}

TStatus GdipBitmapGetPixel(GpBitmap* ABitmap, int X, int Y, ARGB* AColor) {
  if (!ABitmap || !AColor) return InvalidParameter;
  if (ABitmap->Locked) return WrongState;
  const QImage& img = ABitmap->Image;
  // An empty picture has width and height 0, so this refuses all coordinates for it.
  if (X < 0 || Y < 0 || X >= img.width() || Y >= img.height()) return InvalidParameter;
  *AColor = reinterpret_cast<const uint32_t*>(img.constScanLine(Y))[X];
  return Ok;
}

// ---- wrapper classes ----

TGPImageAttributes::TGPImageAttributes() { FLastStatus = GdipCreateImageAttributes(&FNative); }
TGPImageAttributes::~TGPImageAttributes() {
  if (FNative) GdipDisposeImageAttributes(FNative);
}
// Here the last status is replaced by each call, success included, unlike TGPBitmap::SetStatus.
TStatus TGPImageAttributes::SetWrapMode(WrapMode AWrap, ARGB AColor, bool AClamp) {
  return FLastStatus = GdipSetImageAttributesWrapMode(FNative, AWrap, AColor, AClamp);
}

TGPBitmap::TGPBitmap() = default;
// Both branches end in the same decoding, so the flag does not change the pixels. Content that
// cannot be decoded still gives Ok with an empty picture; a width of 0 tells it apart.
TGPBitmap::TGPBitmap(TStreamAdapter* AStream, bool AUseEmbeddedColorManagement) {
  SetStatus(AUseEmbeddedColorManagement ? GdipCreateBitmapFromStreamICM(AStream, &FNative)
                                        : GdipCreateBitmapFromStream(AStream, &FNative));
}
// ABmpReading is filled in only when the bitmap could be created.
TGPBitmap::TGPBitmap(TStreamAdapter* AStream, TBmpReading& ABmpReading) {
  SetStatus(GdipCreateBitmapFromStream(AStream, &FNative, &ABmpReading));
}
TGPBitmap::TGPBitmap(int AWidth, int AHeight, PixelFormat AFormat) {
  SetStatus(GdipCreateBitmapFromScan0(AWidth, AHeight, 0, AFormat, nullptr, &FNative));
}
// Takes ownership: the destructor disposes of ANative.
TGPBitmap::TGPBitmap(GpBitmap* ANative) : FNative(ANative) {}
TGPBitmap::~TGPBitmap() {
  if (FNative) GdipDisposeImage(FNative);
}

// Keeps a failure until GetLastStatus collects it. If LockBits fails and GetWidth then succeeds,
// the LockBits failure is still the one reported; a later failure replaces it.
TStatus TGPBitmap::SetStatus(TStatus AStatus) {
  if (AStatus != Ok) FLastStatus = AStatus;
  return AStatus;
}

uint32_t TGPBitmap::GetWidth() {
  uint32_t w = 0;
  if (FNative) SetStatus(GdipGetImageWidth(FNative, &w));
  return w;
}

uint32_t TGPBitmap::GetHeight() {
  uint32_t h = 0;
  if (FNative) SetStatus(GdipGetImageHeight(FNative, &h));
  return h;
}

std::unique_ptr<TGPBitmap> TGPBitmap::Clone() {
  // An object that holds no image clones to another such object.
  if (!FNative) return std::make_unique<TGPBitmap>();
  GpImage* clone = nullptr;
  // On failure the caller gets null, and the reason is kept in this object's status.
  if (SetStatus(GdipCloneImage(FNative, &clone)) != Ok) return nullptr;
  return std::make_unique<TGPBitmap>(clone);
}

TStatus TGPBitmap::LockBits(const TGPRect& ARect, uint32_t AFlags, PixelFormat AFormat, TBitmapData& AData) {
  return SetStatus(GdipBitmapLockBits(FNative, &ARect, AFlags, AFormat, &AData));
}

TStatus TGPBitmap::UnlockBits(TBitmapData& AData) { return SetStatus(GdipBitmapUnlockBits(FNative, &AData)); }

TStatus TGPBitmap::GetPixel(int X, int Y, ARGB& AColor) { return SetStatus(GdipBitmapGetPixel(FNative, X, Y, &AColor)); }

// False also stands for "could not tell": with no image held, or while the bitmap is locked, which
// records WrongState as well.
bool TGPBitmap::IsOpaque() {
  bool opaque = false;
  if (FNative) SetStatus(GdipBitmapIsOpaque(FNative, &opaque));
  return opaque;
}

TStatus TGPBitmap::Save(const String& AFileName, const CLSID& AClsidEncoder, const void* AParams) {
  return SetStatus(GdipSaveImageToFile(FNative, AFileName, &AClsidEncoder, AParams));
}

TStatus TGPBitmap::Save(TFileSink& ASink, const CLSID& AClsidEncoder) {
  return SetStatus(GdipSaveImageToSink(FNative, &ASink, &AClsidEncoder));
}

TStatus TGPBitmap::Save(TBytesStream& AStream, const CLSID& AClsidEncoder, const void* AParams) {
  return SetStatus(GdipSaveImageToStream(FNative, &AStream, &AClsidEncoder, AParams));
}

// Counts the pixels plus the two copies kept for drawing. RgbView is left out because it only
// looks at Image's own bytes.
uint64_t TGPBitmap::HeldBytes() const {
  if (!FNative) return 0;
  return uint64_t(FNative->Image.sizeInBytes()) + uint64_t(FNative->DrawCopy.sizeInBytes()) +
         uint64_t(FNative->Level.sizeInBytes());
}

// Reading resets the status, so a second call in a row gives Ok.
TStatus TGPBitmap::GetLastStatus() {
  TStatus s = FLastStatus;
  FLastStatus = Ok;
  return s;
}

TGPGraphics::TGPGraphics(HDC ADC) { FLastStatus = GdipCreateFromHDC(ADC, &FNative); }
// The painter works directly on the bitmap's pixels, so AImage must outlive this object. A null
// AImage leaves FNative null and InvalidParameter as the status.
TGPGraphics::TGPGraphics(TGPBitmap* AImage) {
  FLastStatus = GdipGetImageGraphicsContext(AImage ? AImage->Native() : nullptr, &FNative);
}
TGPGraphics::~TGPGraphics() {
  if (FNative) GdipDeleteGraphics(FNative);
}

TStatus TGPGraphics::SetInterpolationMode(InterpolationMode AMode) {
  return FLastStatus = GdipSetInterpolationMode(FNative, AMode);
}

TStatus TGPGraphics::SetPixelOffsetMode(PixelOffsetMode AMode) {
  return FLastStatus = GdipSetPixelOffsetMode(FNative, AMode);
}

// A negative destination width or height mirrors that axis. AAttributes may be null, as the
// drawing does not consult it.
TStatus TGPGraphics::DrawImage(TGPBitmap* AImage, const TGPRect& ADestRect, int ASrcX, int ASrcY, int ASrcWidth,
                               int ASrcHeight, GpUnit ASrcUnit, TGPImageAttributes* AAttributes) {
  return FLastStatus = GdipDrawImageRectRectI(FNative, AImage ? AImage->Native() : nullptr, ADestRect.X, ADestRect.Y,
                                              ADestRect.Width, ADestRect.Height, ASrcX, ASrcY, ASrcWidth, ASrcHeight,
                                              ASrcUnit, AAttributes ? AAttributes->Native() : nullptr);
}

}  // namespace ka
