// The toolkit's dialogs, behind the replaceable runner.
#include "platform/Dialogs.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSpinBox>
#include <cmath>

#include "platform/Translate.h"

#include "platform/src/Internal.h"
#include "platform/src/QtBridge.h"

namespace ka {

// Runs modal file, colour, error, popup-menu and size dialogs with Qt widgets, and lets the
// program swap in another runner for them. TOpenDialog and TColorDialog ask DialogRunner() for the
// current runner, pass it copies of their values and store a result only when it reports
// acceptance. The runner pointer and the lazily built Qt runner live in the shared framework
// state. A file chosen in the Qt dialog is turned from the toolkit's text back into the name on
// disk before it is returned.
String FileNameOf(const QString& AChosen, const String& ASuggested) {
  if (!ASuggested.empty() && QStr(ASuggested) == AChosen) return ASuggested;
  const String plain = StdStr(AChosen);
  struct stat st {};
  // lstat does not follow links, so a link whose target is missing still counts as an existing
  // name.
  if (::lstat(plain.c_str(), &st) == 0) return plain;
  // Part by part: a part that is not there is looked for among its folder's entries by the name
  // the toolkit shows for them.
  String done;
  size_t at = 0;
  // The bound is inclusive so that a trailing slash survives: "a/" gives the parts "a" and "",
  // which join to "a/" again. An absolute path starts with an empty part, so the next one gets the
  // "/" separator.
  while (at <= plain.size()) {
    size_t end = plain.find('/', at);
    if (end == String::npos) end = plain.size();
    String part = plain.substr(at, end - at);
    const String sep = at == 0 ? String() : String("/");
    if (!part.empty() && ::lstat((done + sep + part).c_str(), &st) != 0) {
      const QString shown = QStr(part);
      // With nothing joined yet, the folder is the current one for the first part of a relative
      // path and the root for the part after a leading slash.
      if (DIR* d = ::opendir(done.empty() ? (at == 0 ? "." : "/") : done.c_str())) {
        while (dirent* e = ::readdir(d))
          if (QString::fromUtf8(e->d_name) == shown) {
            part = e->d_name;
            break;
          }
        ::closedir(d);
      }
    }
    done += sep + part;
    at = end + 1;
  }
  return done;
}

namespace {

// "*.bmp" -> "*.[bB][mM][pP]": the extensions match whatever their case.
QString CaseFreePattern(const QString& APattern) {
  QString out;
  for (QChar c : APattern) {
    // Digits, "*", "." and letters without case pass through unchanged.
    if (c.isLetter() && c.toLower() != c.toUpper())
      out += QStringLiteral("[%1%2]").arg(c.toLower()).arg(c.toUpper());
    else
      out += c;
  }
  return out;
}

// "desc|*.a;*.b|desc2|*.c" -> Qt name filters.
QStringList NameFilters(const String& AFilter) {
  QStringList parts = QStr(AFilter).split('|');
  QStringList out;
  // Descriptions and patterns are taken in pairs, so a last description without patterns is
  // dropped and an empty filter gives an empty list.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QStringList pats = parts[i + 1].split(';', Qt::SkipEmptyParts);
    QStringList free;
    for (const QString& p : pats) free << CaseFreePattern(p.trimmed());
    // "Pictures|*.bmp;*.b2" becomes "Pictures (*.[bB][mM][pP] *.[bB]2)".
    out << QStringLiteral("%1 (%2)").arg(parts[i], free.join(' '));
  }
  return out;
}

// A small preview of the selected picture; only regular files of sane size are read.
class TPreview : public QLabel {
 public:
  TPreview() {
    setFixedSize(200, 200);
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::StyledPanel);
  }
  void Show(const QString& APath) {
    // Clearing first leaves the preview blank for a folder or a refused file; "-" is for a file
    // that opened but did not decode.
    clear();
    QFileInfo fi(APath);
    if (!fi.isFile() || fi.size() > (int64_t(256) << 20)) return;
    QFile f(APath);
    if (!f.open(QIODevice::ReadOnly)) return;
    QImageReader r(&f);
    r.setAutoTransform(false);
    // The reader takes its limit in megabytes, hence the shift from bytes.
    r.setAllocationLimit(static_cast<int>(kMaxImageBytes >> 20));
    QSize s = r.size();
    // Asking for the reduced size before reading can spare a full-size decode: 800x400 is read as
    // 200x100.
    if (s.isValid() && (s.width() > 200 || s.height() > 200)) r.setScaledSize(s.scaled(200, 200, Qt::KeepAspectRatio));
    QImage img = r.read();
    if (img.isNull()) {
      setText(QStringLiteral("-"));
      return;
    }
    setPixmap(QPixmap::fromImage(img.scaled(200, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  }
};

class TQtDialogs : public TDialogRunner {
 public:
  bool RunOpenDialog(const TOpenDialogParams& AParams, String& AFileName) override {
    QFileDialog dlg(QApplication::activeWindow());
    // The preview is added to the dialog's own grid layout, which a native dialog would not offer.
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name that does not exist is accepted; reading it then reports the error.
    dlg.setFileMode(QFileDialog::AnyFile);
    // The case-free patterns are an implementation detail: show the description alone.
    dlg.setOption(QFileDialog::HideNameFilterDetails, true);
    if (!AParams.Title.empty()) dlg.setWindowTitle(QStr(AParams.Title));
    QStringList filters = NameFilters(AParams.Filter);
    if (!filters.isEmpty()) dlg.setNameFilters(filters);
    if (!AParams.InitialDir.empty() && QFileInfo(QStr(AParams.InitialDir)).isDir())
      dlg.setDirectory(QStr(AParams.InitialDir));
    if (!AParams.FileName.empty()) dlg.selectFile(QStr(AParams.FileName));
    if (AParams.Preview) {
      if (auto* grid = qobject_cast<QGridLayout*>(dlg.layout())) {
        // The layout hands the preview to the dialog as its parent, and the dialog deletes it.
        auto* preview = new TPreview;
        grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
        QObject::connect(&dlg, &QFileDialog::currentChanged, preview, [preview](const QString& p) { preview->Show(p); });
      }
    }
    if (dlg.exec() != QDialog::Accepted) return false;
    QStringList files = dlg.selectedFiles();
    if (files.isEmpty()) return false;
    AFileName = FileNameOf(files.first());
    return true;
  }

  bool RunColorDialog(TColor& AColor) override {
    QColorDialog dlg(QCol(AColor), QApplication::activeWindow());
    dlg.setOption(QColorDialog::DontUseNativeDialog, true);
    if (dlg.exec() != QDialog::Accepted) return false;
    QColor c = dlg.selectedColor();
    if (!c.isValid()) return false;
    AColor = RGB(c.red(), c.green(), c.blue());
    return true;
  }

  void ShowError(const String& AMessage) override {
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), QStr(AMessage), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
  }

  void RunPopupMenu(TPopupMenu* AMenu, TPoint AScreenPos) override {
    QMenu menu;
    std::vector<QAction*> actions;
    for (auto& item : AMenu->Items()) {
      if (item.Caption == "-") {
        // Separators are recorded too, so that an index in actions stays the index of the same
        // menu item.
        actions.push_back(menu.addSeparator());
        continue;
      }
      // The menu shows the text after a tab as the entry's key, right-aligned.
      QString text = QStr(item.Caption);
      if (!item.ShortCut.empty()) text += QLatin1Char('\t') + QStr(item.ShortCut);
      QAction* a = menu.addAction(text);
      a->setEnabled(item.Enabled);
      actions.push_back(a);
    }
    // Returns null when the menu is dismissed; no recorded action equals null, so no handler runs.
    QAction* chosen = menu.exec(QPoint(AScreenPos.X, AScreenPos.Y));
    for (size_t i = 0; i < actions.size(); ++i)
      if (actions[i] == chosen && i < AMenu->Items().size() && AMenu->Items()[i].OnClick) {
        // The entry's command may change the menu's items: it runs on a copy of its handler.
        const TNotifyEvent click = AMenu->Items()[i].OnClick;
        click(AMenu);
        break;
      }
  }
};

}  // namespace

bool TDialogRunner::RunSizeDialog(TSizeDialogParams& AParams) {
  QDialog dlg(QApplication::activeWindow());
  dlg.setWindowTitle(QStr(AParams.Title.empty() ? Tr("Size") : AParams.Title));
  auto* grid = new QGridLayout(&dlg);
  auto field = [&](int ARow, const String& ALabel, int AValue) {
    auto* box = new QSpinBox(&dlg);
    // The inner max keeps the range valid when Max is zero or negative, and std::clamp below needs
    // its low bound not to exceed the high one.
    box->setRange(1, std::max(1, AParams.Max));
    box->setValue(std::clamp(AValue, 1, std::max(1, AParams.Max)));
    box->setSuffix(QStringLiteral(" px"));
    auto* label = new QLabel(QStr(ALabel), &dlg);
    label->setBuddy(box);
    grid->addWidget(label, ARow, 0);
    grid->addWidget(box, ARow, 1);
    return box;
  };
  QSpinBox* width = field(0, Tr("&Width:"), AParams.Width);
  QSpinBox* height = field(1, Tr("&Height:"), AParams.Height);
  auto* keep = new QCheckBox(QStr(Tr("&Keep the aspect ratio")), &dlg);
  keep->setChecked(AParams.KeepAspect);
  grid->addWidget(keep, 2, 0, 1, 2);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  grid->addWidget(buttons, 3, 0, 1, 2);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  // The other field follows the typed one at the ratio the dialog opened with.
  const double ratio = double(std::max(1, AParams.Width)) / std::max(1, AParams.Height);
  bool following = false;
  auto follow = [&](QSpinBox* AOther, double AValue) {
    // setValue emits valueChanged, which would call back and overwrite the typed field. Opened at
    // 300x100, a typed width of 100 sets the height to 33, and the echo would turn the width into
    // 99.
    if (following || !keep->isChecked()) return;
    following = true;
    AOther->setValue(std::max(1, int(std::lround(AValue))));
    following = false;
  };
  QObject::connect(width, &QSpinBox::valueChanged, &dlg, [&](int v) { follow(height, v / ratio); });
  QObject::connect(height, &QSpinBox::valueChanged, &dlg, [&](int v) { follow(width, v * ratio); });
  width->selectAll();
  if (dlg.exec() != QDialog::Accepted) return false;
  AParams.Width = width->value();
  AParams.Height = height->value();
  AParams.KeepAspect = keep->isChecked();
  return true;
}

using namespace internal;

// A null runner brings the Qt dialogs back. The previous runner is returned so the caller can
// restore it; only the raw pointer is stored, so the runner must outlive its use here.
TDialogRunner* SetDialogRunner(TDialogRunner* ARunner) {
  TFrameworkState& s = State();
  TDialogRunner* prev = s.Runner;
  s.Runner = ARunner;
  return prev;
}

TDialogRunner* DialogRunner() {
  TFrameworkState& s = State();
  if (s.Runner) return s.Runner;
  // Built on first need and then kept, also while another runner is set.
  if (!s.NativeDialogs) s.NativeDialogs = std::make_unique<TQtDialogs>();
  return s.NativeDialogs.get();
}

bool TOpenDialog::Execute() {
  TOpenDialogParams p = FParams;
  p.FileName = FFileName;
  String chosen;
  if (!DialogRunner()->RunOpenDialog(p, chosen)) return false;
  FFileName = chosen;
  return true;
}

bool TColorDialog::Execute() {
  TColor c = FColor;
  if (!DialogRunner()->RunColorDialog(c)) return false;
  FColor = c;
  return true;
}

}  // namespace ka
