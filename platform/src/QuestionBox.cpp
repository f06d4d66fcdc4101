// The save-changes question on the toolkit's standard question box.
#include <QApplication>
#include <QMessageBox>

#include "platform/Dialogs.h"
#include "platform/src/QtBridge.h"

namespace ka {

// Asks modally and reduces the button pressed to one of three answers. Enter stands for Save at
// first, and Escape or closing the box counts as Cancel, so leaving without a choice returns
// saCancel.
TSaveChangesAnswer TDialogRunner::AskSaveChanges(const String& AText) {
  QMessageBox box(QMessageBox::Question, QApplication::applicationName(), QStr(AText),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QApplication::activeWindow());
  box.setDefaultButton(QMessageBox::Save);
  box.setEscapeButton(QMessageBox::Cancel);
  switch (box.exec()) {
    case QMessageBox::Save: return saSave;
    case QMessageBox::Discard: return saDiscard;
    default: return saCancel;
  }
}

}  // namespace ka
