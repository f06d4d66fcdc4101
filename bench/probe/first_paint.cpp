// Preloaded into a program the start-up case starts: once the first frame has been painted, it
// writes "P" to the descriptor named by KA_BENCH_PAINT_FD and ends the process at once.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <unistd.h>

#include <cstdlib>

namespace {

class TFirstPaint : public QObject {
 public:
  explicit TFirstPaint(int AFd) : FFd(AFd) {}
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::Paint && !FSeen) {
      FSeen = true;
      // Runs once the frame this paint belongs to has been painted and flushed.
      QTimer::singleShot(0, this, [this] {
        const ssize_t n = write(FFd, "P", 1);
        _exit(n == 1 ? 0 : 1);
      });
    }
    return QObject::eventFilter(AWatched, AEvent);
  }

 private:
  int FFd;
  bool FSeen = false;
};

void Install() {
  const char* fd = std::getenv("KA_BENCH_PAINT_FD");
  if (fd && *fd) QCoreApplication::instance()->installEventFilter(new TFirstPaint(std::atoi(fd)));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Install)
