// The start-up case's reference: a bare toolkit window of the program's size with its two
// captioned buttons.
#include <QApplication>
#include <QPushButton>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("Form1");
  window.resize(654, 425);
  QPushButton load(QString::fromUtf8("読み込み"), &window);
  load.setGeometry(8, 5, 75, 25);
  QPushButton recolour(QString::fromUtf8("色変更"), &window);
  recolour.setGeometry(87, 5, 75, 25);
  window.show();
  return app.exec();
}
