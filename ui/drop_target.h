// ui/drop_target.h
//
// Files dropped onto a window from a file manager. Qt reports a drag only as events, to
// the widget under the pointer that accepts drops (or its nearest such parent), with the
// position in that widget's coordinates. AcceptFileDrops turns those events into a plain
// function: for each position the window says which handler, if any, takes the files
// dropped there; the decision itself lies in plain functions that tests call directly.
//
// Only local files are taken: folders, URLs of other schemes and paths that are no
// regular file are left out, and a drop with nothing else in it is refused. A drop is
// always a copy, so the file manager never removes what it dragged.
//
// UI thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include <QList>
#include <QPoint>
#include <QRect>
#include <QUrl>

class QWidget;

namespace qevra::ui {

// The panels of the main menu that take files.
enum class DropPanel { kNone, kEncryption, kDecryption };

// Where the two panels lie, in the menu's coordinates.
struct DropPanels {
  QRect encryption;
  QRect decryption;
};

// The panel that `point` (menu coordinates) lies on; kNone outside both. A point on a
// widget standing on a panel (its buttons) lies on that panel.
DropPanel PanelAt(const DropPanels& panels, QPoint point);

// The local regular files among `urls`, in their order (symbolic links to files count as
// files). Folders, non-local URLs and paths that are not there are left out.
std::vector<std::filesystem::path> LocalFiles(const QList<QUrl>& urls);

// Takes the files of one drop. Called after the drop has been answered, from the event
// loop, so the drag source is not kept waiting while a window opens.
using TakeFiles = std::function<void(std::vector<std::filesystem::path> files)>;

// What takes the files dropped at a position of the window: empty where nothing does.
using DropHandlerAt = std::function<TakeFiles(QPoint position)>;

// Makes `window` accept drops of local files where `handler_at` gives a handler, and
// refuse every other drag. A drag of local files is let in wherever it enters the window
// (its first position is the window's edge); each move and the drop are then answered
// for their own position. The filter is a child of `window` and goes with it.
void AcceptFileDrops(QWidget* window, DropHandlerAt handler_at);

}  // namespace qevra::ui
