// ui/viewer.cc
//
// The help windows: a text file read as UTF-8 and shown read-only.
#include "ui/viewer.h"

#include <QByteArray>
#include <QFile>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QStringDecoder>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/qt_text.h"
#include "ui/widgets.h"

namespace qevra::ui {

using namespace Qt::Literals::StringLiterals;

// Reads the whole file before any widget is made, so a failed open or read returns nullptr with
// nothing left on screen; a window that opens deletes itself when closed.
QWidget* OpenTextViewer(const std::filesystem::path& file, const QString& title, int width,
                        int height) {
  QFile in(ToQString(file));
  if (!in.open(QIODevice::ReadOnly)) {
    return nullptr;
  }
  const QByteArray bytes = in.readAll();
  // readAll reports a failure only through error(), so the state is checked after it; an empty
  // file passes and opens an empty view.
  if (in.error() != QFileDevice::NoError) {
    return nullptr;
  }
  QStringDecoder utf8(QStringDecoder::Utf8);  // drops a leading byte-order mark
  const QString text = utf8.decode(bytes);

  auto* window = new QWidget(nullptr, Qt::Window);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowTitle(title);
  PlaceWindow(window, 10, 10, width, height);

  auto* view = new QPlainTextEdit(window);
  view->setReadOnly(true);
  view->setPlainText(text);
  // Puts the cursor, and with it the scrolled view, at the first line of the text.
  view->moveCursor(QTextCursor::Start);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);

  // Escape closes it, as it closes the other windows.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
  // The window is the connection's context, so the connection ends when the closed window is
  // deleted.
  QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);

  window->show();
  return window;
}

// A conf folder without readme.txt gives nullptr here, as in OpenTextViewer.
QWidget* OpenOperatingInstructions(const std::filesystem::path& conf_dir) {
  return OpenTextViewer(conf_dir / "readme.txt", u"操作方法"_s, 700, 600);
}

QWidget* OpenSourceFileNotes(const std::filesystem::path& conf_dir) {
  return OpenTextViewer(conf_dir / "texteditor.txt", u"テキストエディタ使用上の注意"_s, 800, 600);
}

}  // namespace qevra::ui
