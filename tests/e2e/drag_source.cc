// tests/e2e/drag_source.cc
//
// A drag source for the end-to-end test: a window titled "drag source" at the position
// given on the command line that, when pressed, drags the given files as a file manager
// does (file URLs, copy or move offered, copy proposed). When the drag ends it prints the
// action the target chose ("copy", "move", "link" or "ignore") and keeps running, as a
// file manager does: the target asks the source for the dragged data after the drop, so a
// source that quit at once would leave it without the files. Ended by the test.
//
//   qevra_drag_source <x> <y> <file>...
#include <cstdio>
#include <utility>

#include <QApplication>
#include <QDrag>
#include <QList>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace {

const char* ActionName(Qt::DropAction action) {
  switch (action) {
    case Qt::CopyAction:
      return "copy";
    case Qt::MoveAction:
      return "move";
    case Qt::LinkAction:
      return "link";
    default:
      return "ignore";
  }
}

class Source final : public QWidget {
 public:
  explicit Source(QList<QUrl> urls) : urls_(std::move(urls)) {}

 private:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) {
      return;
    }
    // Started from the event loop, so that the press is fully handled first.
    QTimer::singleShot(0, this, [this] {
      auto* mime = new QMimeData;
      mime->setUrls(urls_);
      auto* drag = new QDrag(this);
      drag->setMimeData(mime);
      const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
      std::printf("%s\n", ActionName(action));
      std::fflush(stdout);
    });
  }

  QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() < 4) {
    std::fprintf(stderr, "usage: qevra_drag_source <x> <y> <file>...\n");
    return 2;
  }
  QList<QUrl> urls;
  for (qsizetype i = 3; i < args.size(); ++i) {
    urls.append(QUrl::fromLocalFile(args[i]));
  }
  Source source(urls);
  source.setWindowTitle(QStringLiteral("drag source"));
  source.setGeometry(args[1].toInt(), args[2].toInt(), 200, 200);
  source.show();
  return QApplication::exec();
}
