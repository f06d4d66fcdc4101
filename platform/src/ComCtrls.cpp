// The common controls on Qt: QSlider, QComboBox and QLabel behind the framework's classes.
#include "platform/ComCtrls.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>

#include "platform/src/Internal.h"
#include "platform/src/QtBridge.h"
#include "platform/src/QtWidget.h"

namespace ka {

using namespace internal;

// The toolkit's side reports to the control through these.
struct TTrackBarAccess {
  static void Moved(TTrackBar& ABar, int AValue) {
    // Both SetPosition and the slider's valueChanged end here, and an equal value returns, so
    // OnChange runs once for each real change of position.
    if (AValue == ABar.FPosition) return;
    ABar.FPosition = AValue;
    if (ABar.OnChange) ABar.OnChange(&ABar);
  }
  static void Tracking(TTrackBar& ABar, bool AOn) {
    ABar.FTracking = AOn;
    // Only the end of a drag is reported; the press sets FTracking directly in CreateWnd.
    if (!AOn && ABar.OnRelease) ABar.OnRelease(&ABar);
  }
};
struct TComboBoxAccess {
  static void Picked(TComboBox& ABox, int AIndex) {
    if (AIndex == ABox.FItemIndex) return;
    ABox.FItemIndex = AIndex;
    if (ABox.OnChange) ABox.OnChange(&ABox);
  }
};

namespace {

QSlider* SliderOf(TTrackBar* ABar) { return qobject_cast<QSlider*>(WidgetOf(ABar)); }
QComboBox* ComboOf(TComboBox* ABox) { return qobject_cast<QComboBox*>(WidgetOf(ABox)); }
QLabel* LabelOf(TLabel* ALabel) { return qobject_cast<QLabel*>(WidgetOf(ALabel)); }

TWindowImplPtr Wrap(QWidget* AWidget) {
  TWindowImplPtr impl(new TWindowImpl);
  impl->Widget = AWidget;
  return impl;
}

}  // namespace

// ---------------- TTrackBar ----------------

TTrackBar::TTrackBar(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 150, 20);
  SetTabStop(true);
}

void TTrackBar::SetRange(int AMin, int AMax) {
  // A maximum below the minimum is raised to it, because std::clamp in SetPosition needs ordered
  // bounds: SetRange(10, 5) gives 10 to 10.
  AMax = std::max(AMin, AMax);
  if (AMin == FMin && AMax == FMax) return;
  FMin = AMin;
  FMax = AMax;
  if (QSlider* s = SliderOf(this)) {
    // The slider may cut its own value to the new range. With signals blocked, the change is
    // reported by SetPosition below instead: position 80 under a new range of 0 to 50 becomes 50
    // with one OnChange.
    const QSignalBlocker block(s);
    s->setRange(FMin, FMax);
  }
  SetPosition(FPosition);
}

void TTrackBar::SetPosition(int Value) {
  Value = std::clamp(Value, FMin, FMax);
  if (QSlider* s = SliderOf(this)) {
    const QSignalBlocker block(s);
    s->setValue(Value);
  }
  TTrackBarAccess::Moved(*this, Value);
}

void TTrackBar::SetPageSize(int Value) {
  Value = std::max(1, Value);
  if (Value == FPageSize) return;
  FPageSize = Value;
  if (QSlider* s = SliderOf(this)) s->setPageStep(FPageSize);
}

void TTrackBar::CreateWnd() {
  auto* s = new QSlider(Qt::Horizontal);
  // The range goes in before the value, since QSlider cuts a value to its current range and starts
  // at 0 to 99; a position of 150 would be lost. Nothing is connected yet, so no change is
  // reported.
  s->setRange(FMin, FMax);
  s->setValue(FPosition);
  s->setPageStep(FPageSize);
  s->setFocusPolicy(Qt::StrongFocus);
  TTrackBar* self = this;
  // The slider is also the context object, so the connection ends with it.
  QObject::connect(s, &QSlider::valueChanged, s, [self](int AValue) {
    SafeCall([&] { TTrackBarAccess::Moved(*self, AValue); });
    DeliverPostedMessages();
  });
  QObject::connect(s, &QSlider::sliderPressed, s, [self] { self->FTracking = true; });
  QObject::connect(s, &QSlider::sliderReleased, s, [self] {
    SafeCall([&] { TTrackBarAccess::Tracking(*self, false); });
    DeliverPostedMessages();
  });
  SetImpl(Wrap(s));
}

// ---------------- TComboBox ----------------

TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 145, 22);
  SetTabStop(true);
}

void TComboBox::SetItems(const std::vector<String>& AItems) {
  FItems = AItems;
  if (QComboBox* c = ComboOf(this)) {
    const QSignalBlocker block(c);
    c->clear();
    for (const String& s : FItems) c->addItem(QStr(s));
  }
  // The selection is kept by number, not by text: index 2 stays 2 in a list of five and becomes -1
  // in a list of two. The call is needed even when the index stays, because refilling the combo
  // box changes its current item.
  SetItemIndex(FItemIndex < int(FItems.size()) ? FItemIndex : -1);
}

void TComboBox::SetItemIndex(int Value) {
  if (Value < -1 || Value >= int(FItems.size())) Value = -1;
  if (QComboBox* c = ComboOf(this)) {
    const QSignalBlocker block(c);
    c->setCurrentIndex(Value);
  }
  TComboBoxAccess::Picked(*this, Value);
}

void TComboBox::CreateWnd() {
  auto* c = new QComboBox;
  for (const String& s : FItems) c->addItem(QStr(s));
  // Adding the first item to an empty QComboBox selects it, so the index is set afterwards, also
  // when it is -1 for no selection.
  c->setCurrentIndex(FItemIndex);
  c->setFocusPolicy(Qt::StrongFocus);
  TComboBox* self = this;
  QObject::connect(c, &QComboBox::currentIndexChanged, c, [self](int AIndex) {
    SafeCall([&] { TComboBoxAccess::Picked(*self, AIndex); });
    DeliverPostedMessages();
  });
  SetImpl(Wrap(c));
}

// ---------------- TLabel ----------------

TLabel::TLabel(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 65, 17); }

void TLabel::SetCaption(const String& Value) {
  // The text is stored in the control first, so that a label created later can take it from
  // Caption().
  TControl::SetCaption(Value);
  if (QLabel* l = LabelOf(this)) l->setText(QStr(Value));
}

void TLabel::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  ApplyAlignment();
}

void TLabel::ApplyAlignment() {
  if (QLabel* l = LabelOf(this))
    l->setAlignment((FAlignment == taRightJustify ? Qt::AlignRight : FAlignment == taCenter ? Qt::AlignHCenter : Qt::AlignLeft) |
                    Qt::AlignVCenter);
}

void TLabel::CreateWnd() {
  auto* l = new QLabel(QStr(Caption()));
  SetImpl(Wrap(l));
  // Comes after SetImpl, because LabelOf finds the label only through the stored window; before
  // that ApplyAlignment does nothing.
  ApplyAlignment();
}

}  // namespace ka
