// ui/details_window.cc
//
// The batch tools' details list: a line per file from its report, placed beside the tool
// window, with a button for the folders the outputs went to.
#include "ui/details_window.h"

#include <algorithm>
#include <system_error>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWidget>

#include "jobs/outcome_texts.h"
#include "ui/messages.h"
#include "ui/open_folder.h"
#include "ui/qt_text.h"
#include "ui/widgets.h"

namespace qevra::ui {
namespace {

namespace fs = std::filesystem;
using namespace Qt::Literals::StringLiterals;

// Default size; the width is narrowed to the screen's available width and the height to the room
// beside the tool window.
constexpr int kWidth = 640;
constexpr int kHeight = 300;
constexpr int kMinimumHeight = 150;
constexpr int kGap = 10;
constexpr int kTitleBar = 40;  // room for a window manager's title bar and frame

// A file that ran shows its outcome, and a done file with unencrypted cells gets their count in
// brackets; a state not handled here gives an empty text.
QString StateText(const jobs::FileReport& report) {
  switch (report.state) {
    case jobs::FileState::kRan:
      if (report.outcome == formats::Outcome::kDone && report.unencrypted > 0) {
        return OutcomeText(report.outcome) + u"("_s + UnencryptedCellsText(report.unencrypted) +
               u")"_s;
      }
      return OutcomeText(report.outcome);
    case jobs::FileState::kNotAnFile:
      return NotAnFileText();
    case jobs::FileState::kNotRun:
      return NotRunText();
  }
  return {};
}

// If fs::absolute fails the given path is kept; either way "." and ".." parts are removed
// lexically, so "a/./b/../c" becomes "a/c".
fs::path Absolute(const fs::path& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  return (ec ? path : absolute).lexically_normal();
}

// Under the tool window, centred on it; above it when there is no room below.
void PlaceBeside(QWidget* window, const QWidget* tool_window) {
  // With no tool window or no primary screen, the window gets the default size, centred.
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (tool_window == nullptr || screen == nullptr) {
    const QPoint corner = CentredTopLeft(kWidth, kHeight);
    PlaceWindow(window, corner.x(), corner.y(), kWidth, kHeight);
    return;
  }
  const QRect tool = tool_window->frameGeometry();
  const QRect area = screen->availableGeometry();
  const int width = std::min(kWidth, area.width());
  // The window is centred under the tool and clamped into the available area: with an area from 0
  // to 1919, width 640 and a tool centred at x 100, −220 becomes 0.
  const int x = std::clamp(tool.center().x() - width / 2, area.left(),
                           std::max(area.left(), area.right() + 1 - width));
  // The room below excludes the gap and the title bar: with an area bottom at 1079 and a tool
  // bottom at 700 it is 329, so the height is 300 and the top is 711.
  const int below = area.bottom() - tool.bottom() - kGap - kTitleBar;
  if (below >= kMinimumHeight) {
    PlaceWindow(window, x, tool.bottom() + 1 + kGap, width, std::min(kHeight, below));
    return;
  }
  const int above = tool.top() - area.top() - kGap - kTitleBar;
  // The height never goes under 150, even when less room is left above, and the top never goes
  // above the area, so the window may then cover the tool.
  const int height = std::clamp(above, kMinimumHeight, kHeight);
  PlaceWindow(window, x, std::max(area.top(), tool.top() - kGap - kTitleBar - height), width,
              height);
}

// One folder: the button opens it. Several: the button offers each.
QPushButton* FolderButton(const std::vector<fs::path>& folders, QWidget* window) {
  auto* button = new QPushButton(u"フォルダーを開く"_s, window);
  // autoDefault lets Enter press the button when it has the focus.
  button->setAutoDefault(true);
  if (folders.size() == 1) {
    QObject::connect(button, &QPushButton::clicked, window,
                     [folder = folders.front()] { OpenFolder(folder); });
  } else if (folders.size() > 1) {
    auto* menu = new QMenu(button);
    for (const fs::path& folder : folders) {
      QObject::connect(menu->addAction(ToQString(folder)), &QAction::triggered, window,
                       [folder] { OpenFolder(folder); });
    }
    button->setMenu(menu);
  } else {
    button->setEnabled(false);
  }
  return button;
}

}  // namespace

QString NotAnFileText() {
  return Utf8Text(jobs::kNotAnFileMessage);
}

QString NotRunText() {
  return Utf8Text(jobs::kNotRunMessage);
}

// Each line reads "file name：state", then " → " and the absolute outputs joined by ", " when there
// are any.
QStringList DetailLines(const std::vector<jobs::FileReport>& reports) {
  QStringList lines;
  for (const jobs::FileReport& report : reports) {
    QString line = ToQString(report.path.filename()) + u"："_s + StateText(report);
    QStringList outputs;
    for (const fs::path& output : report.outputs) {
      outputs << ToQString(Absolute(output));
    }
    if (!outputs.isEmpty()) {
      line += u" → "_s + outputs.join(u", "_s);
    }
    lines << line;
  }
  return lines;
}

// Each folder is the parent of a report's own file path, taken absolute; a folder is listed once,
// in the order first met.
std::vector<fs::path> OutputFolders(const std::vector<jobs::FileReport>& reports) {
  std::vector<fs::path> folders;
  for (const jobs::FileReport& report : reports) {
    const fs::path folder = Absolute(report.path).parent_path();
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(folder);
    }
  }
  return folders;
}

QWidget* OpenDetailsWindow(const std::vector<jobs::FileReport>& reports, QWidget* tool_window) {
  // A top-level window with no parent, deleted when it closes.
  auto* window = new QWidget(nullptr, Qt::Window);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowTitle(u"詳細"_s);
  PlaceBeside(window, tool_window);

  auto* view = new QPlainTextEdit(window);
  view->setReadOnly(true);
  view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  view->setLineWrapMode(QPlainTextEdit::NoWrap);  // one line per file; long ones scroll
  view->setPlainText(DetailLines(reports).join(u'\n'));
  // The cursor is moved to the start so the first file's line is in view.
  view->moveCursor(QTextCursor::Start);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(FolderButton(OutputFolders(reports), window));

  auto* layout = new QVBoxLayout(window);
  layout->addWidget(view, 1);
  layout->addLayout(buttons);

  // Escape closes it, as it closes the result window it came from.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
  QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);

  // Raised and activated so the new window comes in front of the tool window.
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

}  // namespace qevra::ui
