// ui/drop_target.cc
//
// The event filter that turns Qt's drag and drop events into the window's handler for
// the position, taking local files only.
#include "ui/drop_target.h"

#include <system_error>
#include <utility>

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include "ui/qt_text.h"

namespace qevra::ui {
namespace {

namespace fs = std::filesystem;

// A drag that can be dropped at its position: what takes it, and the files it carries.
struct Accepted {
  TakeFiles take;
  std::vector<fs::path> files;
};

class FileDropFilter final : public QObject {
 public:
  FileDropFilter(QWidget* window, DropHandlerAt handler_at)
      : QObject(window), window_(window), handler_at_(std::move(handler_at)) {}

 private:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_) {
      return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
      case QEvent::DragEnter: {
        // A drag from another program comes in across the window's edge, over the grey
        // border, where nothing takes files. Qt passes no move and no drop to a window
        // that refused the enter, so the enter is taken for any drag of local files that
        // can be a copy; the move that follows it at once gives the answer for the place.
        auto* drag = static_cast<QDragEnterEvent*>(event);
        Answer(*drag, !Carried(*drag).empty());
        return true;
      }
      case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        Answer(*drag, Check(*drag).take != nullptr);
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        Accepted accepted = Check(*drop);
        Answer(*drop, accepted.take != nullptr);
        if (accepted.take) {
          QTimer::singleShot(0, window_, [accepted = std::move(accepted)]() mutable {
            accepted.take(std::move(accepted.files));
          });
        }
        return true;
      }
      default:
        return QObject::eventFilter(watched, event);
    }
  }

  // The local files of a drag that can be a copy; none for any other drag.
  static std::vector<fs::path> Carried(const QDropEvent& event) {
    if (!event.possibleActions().testFlag(Qt::CopyAction) || event.mimeData() == nullptr ||
        !event.mimeData()->hasUrls()) {
      return {};
    }
    return LocalFiles(event.mimeData()->urls());
  }

  // Everything is decided again at each position: the pointer may move from a panel to
  // the space between them.
  Accepted Check(const QDropEvent& event) const {
    TakeFiles take = handler_at_(event.position().toPoint());
    if (!take) {
      return {};
    }
    std::vector<fs::path> files = Carried(event);
    if (files.empty()) {
      return {};
    }
    return {std::move(take), std::move(files)};
  }

  static void Answer(QDropEvent& event, bool accept) {
    if (accept) {
      event.setDropAction(Qt::CopyAction);  // never a move: the source keeps its files
      event.accept();
    } else {
      event.ignore();
    }
  }

  QWidget* window_;
  DropHandlerAt handler_at_;
};

}  // namespace

DropPanel PanelAt(const DropPanels& panels, QPoint point) {
  if (panels.encryption.contains(point)) {
    return DropPanel::kEncryption;
  }
  if (panels.decryption.contains(point)) {
    return DropPanel::kDecryption;
  }
  return DropPanel::kNone;
}

std::vector<fs::path> LocalFiles(const QList<QUrl>& urls) {
  std::vector<fs::path> files;
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) {
      continue;
    }
    fs::path path = ToPath(url.toLocalFile());
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) {  // follows links; false for folders and gone paths
      files.push_back(std::move(path));
    }
  }
  return files;
}

void AcceptFileDrops(QWidget* window, DropHandlerAt handler_at) {
  window->setAcceptDrops(true);
  window->installEventFilter(new FileDropFilter(window, std::move(handler_at)));
}

}  // namespace qevra::ui
