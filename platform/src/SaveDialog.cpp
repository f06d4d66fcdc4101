// The save dialog on Qt's file dialog.
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <algorithm>

#include "platform/Dialogs.h"
#include "platform/src/QtBridge.h"

namespace ka {

namespace {

// Sets up a modal file dialog from the parameters and returns the chosen name with a filter index
// that counts from 1. Entries splits the filter string into labels and suffixes; labels and
// entries keep the same order, so one position serves both. TSaveDialog::Execute works on local
// copies and stores them in its parameters only after the dialog was accepted.
struct TFilterEntry {
  QString Label;
  QString Suffix;  // of the entry's first pattern, without the dot; empty for "*"
};

std::vector<TFilterEntry> Entries(const String& AFilter) {
  std::vector<TFilterEntry> out;
  QStringList parts = QStr(AFilter).split('|');
  // Labels and patterns alternate, and a last label without patterns is dropped.
  // "Text|*.txt;*.log" gives the label "Text (*.txt *.log)" and the suffix "txt".
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString first = parts[i + 1].split(';', Qt::SkipEmptyParts).value(0).trimmed();
    QString suffix = first.startsWith(QLatin1String("*.")) ? first.mid(2) : QString();
    out.push_back({QStringLiteral("%1 (%2)").arg(parts[i], parts[i + 1].split(';').join(' ')), suffix});
  }
  return out;
}

}  // namespace

bool TDialogRunner::RunSaveDialog(const TSaveDialogParams& AParams, String& AFileName, int& AFilterIndex) {
  QFileDialog dlg(QApplication::activeWindow());
  dlg.setOption(QFileDialog::DontUseNativeDialog, true);
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setFileMode(QFileDialog::AnyFile);
  if (!AParams.Title.empty()) dlg.setWindowTitle(QStr(AParams.Title));
  const std::vector<TFilterEntry> entries = Entries(AParams.Filter);
  QStringList labels;
  for (const auto& e : entries) labels << e.Label;
  if (!labels.isEmpty()) dlg.setNameFilters(labels);
  // The inner max keeps the upper bound at 1 when there are no entries, as clamp needs. With three
  // entries, 0 becomes 1 and 7 becomes 3.
  int index = std::clamp(AParams.FilterIndex, 1, std::max<int>(1, int(entries.size())));
  if (!entries.empty()) {
    dlg.selectNameFilter(labels[index - 1]);
    dlg.setDefaultSuffix(entries[index - 1].Suffix);
  }
  if (!AParams.InitialDir.empty() && QFileInfo(QStr(AParams.InitialDir)).isDir())
    dlg.setDirectory(QStr(AParams.InitialDir));
  if (!AParams.FileName.empty()) dlg.selectFile(QStr(AParams.FileName));
  // Another format chosen: the typed name follows with that format's extension.
  QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&](const QString& ALabel) {
    int i = int(labels.indexOf(ALabel));
    if (i < 0) return;
    const QString suffix = entries[i].Suffix;
    dlg.setDefaultSuffix(suffix);
    QStringList chosen = dlg.selectedFiles();
    if (chosen.isEmpty() || suffix.isEmpty()) return;
    QFileInfo fi(chosen.first());
    if (fi.isDir() || fi.completeBaseName().isEmpty()) return;
    // Only the last extension is replaced: "a.b.txt" with the suffix "png" becomes "a.b.png".
    dlg.selectFile(fi.completeBaseName() + QLatin1Char('.') + suffix);
  });
  if (dlg.exec() != QDialog::Accepted) return false;
  QStringList files = dlg.selectedFiles();
  if (files.isEmpty()) return false;
  // A relative suggestion is placed under InitialDir when there is one; an absolute one is used as
  // it is.
  const String suggested = AParams.FileName.empty() || AParams.FileName[0] == '/' || AParams.InitialDir.empty()
                               ? AParams.FileName
                               : AParams.InitialDir + "/" + AParams.FileName;
  AFileName = FileNameOf(files.first(), suggested);
  int chosen = int(labels.indexOf(dlg.selectedNameFilter()));
  // A filter label that is not found leaves the index the dialog started with.
  AFilterIndex = chosen >= 0 ? chosen + 1 : index;
  return true;
}

bool TSaveDialog::Execute() {
  String name;
  int index = FParams.FilterIndex;
  if (!DialogRunner()->RunSaveDialog(FParams, name, index)) return false;
  FParams.FileName = name;
  FParams.FilterIndex = index;
  return true;
}

}  // namespace ka
