// Forms and the application object on Qt.
#include "platform/Forms.h"

#include <QAbstractEventDispatcher>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QSessionManager>
#include <QTimer>
#include <QTranslator>
#include <QWidget>
#include <algorithm>

#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/src/Internal.h"
#include "platform/src/QtBridge.h"
#include "platform/src/QtWidget.h"

namespace ka {

TApplication* Application = nullptr;
TScreen* Screen = nullptr;

using namespace internal;

// ---------------- TCustomForm ----------------

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
  State().Forms.push_back(this);
  SetParentColor(false);
  SetColor(clBtnFace);
  Handle();
  QWidget* w = WidgetOf(this);
  QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  f.setPointSize(FFont.Size);
  w->setFont(f);
  w->setAttribute(Qt::WA_OpaquePaintEvent);
  SetBounds(0, 0, 320, 240);
}

TCustomForm::~TCustomForm() {
  if (OnDestroy) internal::SafeCall([&] { OnDestroy(this); });
  if (!Application) return;
  auto& forms = State().Forms;
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
}

void TCustomForm::SetCaption(const String& Value) {
  TControl::SetCaption(Value);
  if (QWidget* w = WidgetOf(this)) w->setWindowTitle(QStr(Value));
}

void TCustomForm::SetClientWidth(int Value) { SetBounds(Left(), Top(), Value, Height()); }
void TCustomForm::SetClientHeight(int Value) { SetBounds(Left(), Top(), Width(), Value); }

void TCustomForm::SetActiveControl(TWinControl* Value) {
  FActiveControl = Value;
  if (Value && Value != this) Value->SetFocus();
}

void TCustomForm::ControlDestroying(TControl* AControl) {
  if (FActiveControl == AControl) FActiveControl = nullptr;
}

void TCustomForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TCustomForm::PlaceOnScreen() {
  QWidget* w = WidgetOf(this);
  if (!w) return;
  QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  QRect avail = s->availableGeometry();
  QRect frame = w->frameGeometry();
  int fw = std::max(frame.width(), w->width()), fh = std::max(frame.height(), w->height());
  // Never larger than the screen's free area, frame included, so the title bar and its close
  // button stay reachable.
  if (fw > avail.width() || fh > avail.height()) {
    int cw = std::max(1, Width() - std::max(0, fw - avail.width()));
    int ch = std::max(1, Height() - std::max(0, fh - avail.height()));
    SetBounds(Left(), Top(), cw, ch);
    fw = std::min(fw, avail.width());
    fh = std::min(fh, avail.height());
  }
  if (FPosition == poDesigned) return;
  int x = std::max(avail.left(), avail.left() + (avail.width() - fw) / 2);
  int y = std::max(avail.top(), avail.top() + (avail.height() - fh) / 2);
  w->move(x, y);
}

void TCustomForm::Show() {
  SetVisible(true);
  QWidget* w = WidgetOf(this);
  if (!w) return;
  if (!FPlaced) PlaceOnScreen();
  w->show();
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
    w->raise();
    w->activateWindow();
  }
  if (!FPlaced) {
    FPlaced = true;
    // The window manager adds its frame only once the window is mapped: centre again then.
    QPointer<QWidget> guard(w);
    QTimer::singleShot(100, w, [this, guard] {
      if (guard) PlaceOnScreen();
    });
  }
  if (FActiveControl) FActiveControl->SetFocus();
}

bool TCustomForm::CloseQuery() {
  bool can = true;
  if (OnCloseQuery) OnCloseQuery(this, can);
  return can;
}

void TCustomForm::Close() {
  if (QWidget* w = WidgetOf(this)) w->close();
}

// ---------------- TScreen ----------------

void TScreen::SetCursor(TCursor Value) {
  if (FCursor == Value) return;
  TCursor old = FCursor;
  FCursor = Value;
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  if (Value == crDefault) {
    QGuiApplication::restoreOverrideCursor();
  } else if (old == crDefault) {
    QGuiApplication::setOverrideCursor(QCursor(CursorShape(Value)));
  } else {
    QGuiApplication::changeOverrideCursor(QCursor(CursorShape(Value)));
  }
  // On X11 the change waits in the connection's buffer for the loop; a busy cursor is set just
  // before work that keeps the loop from running, so it goes to the server now.
  if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
    if (xcb_connection_t* c = x11->connection()) xcb_flush(c);
}

// ---------------- TApplication ----------------

struct TApplication::TImpl {
  std::unique_ptr<QApplication> App;
  std::unique_ptr<QTranslator> ToolkitTexts;  // the toolkit's dialogs in the user's language
  TFrameworkState State;  // goes before the toolkit does
};

namespace internal {

TFrameworkState& TAccess::State(TApplication& AApplication) { return AApplication.FImpl->State; }

TFrameworkState& State() {
  if (!Application) throw Exception("The framework runs only while its application exists");
  return TAccess::State(*Application);
}

}  // namespace internal

TApplication::TApplication(int& argc, char** argv) : TComponent(nullptr), FImpl(std::make_unique<TImpl>()) {
  if (!QCoreApplication::instance()) {
    FImpl->App = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
  }
  // Only the toolkit's own texts (standard buttons, the file and colour dialogs); ours stay.
  auto texts = std::make_unique<QTranslator>();
  if (texts->load(QLocale(), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
      QCoreApplication::installTranslator(texts.get()))
    FImpl->ToolkitTexts = std::move(texts);
  Screen = &FImpl->State.Screen;
  InstallFormInput();
  InstallAccessibility();
#ifndef QT_NO_SESSIONMANAGER
  // Before a log-out: the program may ask about unsaved work, where the session lets it.
  QObject::connect(
      qApp, &QGuiApplication::commitDataRequest, qApp,
      [this](QSessionManager& AManager) {
        if (!AManager.allowsInteraction()) return;
        const bool can = QueryEndSession();
        AManager.release();
        if (!can) AManager.cancel();
      },
      Qt::DirectConnection);
#endif
  Application = this;
  if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance())
    QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, d, [this] { Idle(); });
}

void TApplication::Idle() {
  // Not again from inside itself (a handler that runs the loop).
  static bool running = false;
  if (running || !OnIdle) return;
  running = true;
  SafeCall([&] { OnIdle(this); });
  running = false;
}

TApplication::~TApplication() {
  // Forms and their controls go before the toolkit does.
  DestroyComponents();
  if (Screen->Cursor() != crDefault) Screen->SetCursor(crDefault);
  DeliverPostedMessages();
  Application = nullptr;
  Screen = nullptr;
  FImpl.reset();
}

void TApplication::Initialize() {}

void TApplication::SetDesktopEntry(const String& AId) {
  const QString id = QStr(AId);
  QGuiApplication::setDesktopFileName(id);
  // The icon from where the install put it, whatever the prefix and the icon theme.
  const String data = InstalledDataDir();
  if (data.empty()) return;
  QIcon icon;
  for (const char* size : {"48x48", "256x256"}) {
    const QString file = QStr(data) + "/../icons/hicolor/" + size + "/apps/" + id + ".png";
    if (QFileInfo::exists(file)) icon.addFile(file);
  }
  if (!icon.isNull()) QApplication::setWindowIcon(icon);
}

void TApplication::RegisterForm(TCustomForm* AForm) {
  if (!FMainForm) FMainForm = AForm;
  AForm->DoCreate();
}

void TApplication::Run() {
  if (!FMainForm) return;
  FMainForm->Show();
  DeliverPostedMessages();
  QApplication::exec();
}

void TApplication::ProcessMessages() {
  DeliverPostedMessages();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  DeliverPostedMessages();
  Idle();
}

void TApplication::Terminate() { QCoreApplication::quit(); }

bool TApplication::QueryEndSession(TCustomForm* AForm) {
  TCustomForm* form = AForm ? AForm : FMainForm;
  if (!form) return true;
  bool can = false;
  SafeCall([&] { can = form->CloseQuery(); });
  return can;
}

void TApplication::HandleException(const std::exception& E) { ShowException(E.what()); }

void TApplication::ShowException(const String& AMessage) {
  String m = AMessage;
  if (!m.empty() && m.back() != '.') m += '.';
  DialogRunner()->ShowError(m);
}

}  // namespace ka
