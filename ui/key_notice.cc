// ui/key_notice.cc
//
// The new key file's notice window, shown once the menu is on screen.
#include "ui/key_notice.h"

#include <system_error>
#include <utility>

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/key_stamp_file.h"
#include "ui/open_folder.h"
#include "ui/qt_text.h"
#include "ui/widgets.h"

namespace qevra::ui {
namespace {

namespace fs = std::filesystem;
using namespace Qt::Literals::StringLiterals;

// Falls back to the path as given when it cannot be made absolute, then normalises it: a working
// folder /home/u/q and key file conf/../conf/tt.hed give /home/u/q/conf/tt.hed.
fs::path Absolute(const fs::path& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  return (ec ? path : absolute).lexically_normal();
}

// Plain text, so characters in a file path are never read as markup; the label belongs to
// `parent`.
QLabel* AddText(QVBoxLayout& layout, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  layout.addWidget(label);
  return label;
}

}  // namespace

QWidget* ShowKeyNotice(const fs::path& key_file, QWidget* parent) {
  const fs::path path = Absolute(key_file);
  auto* window = new QDialog(parent);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowTitle(u"鍵ファイル"_s);

  auto* layout = new QVBoxLayout(window);
  // Read with an explicit size, so the text needs no terminating zero.
  const QString made = QString::fromUtf8(core::kKeyMadeText.data(),
                                         static_cast<qsizetype>(core::kKeyMadeText.size()));
  const QString advice = QString::fromUtf8(core::kKeyCopyAdvice.data(),
                                           static_cast<qsizetype>(core::kKeyCopyAdvice.size()));
  AddText(*layout, made, window);
  QLabel* where = AddText(*layout, ToQString(path), window);
  where->setTextInteractionFlags(Qt::TextSelectableByMouse);  // to be copied
  where->setFont(DefaultFont(0, true));
  AddText(*layout, advice, window);

  auto* open = new QPushButton(u"フォルダーを開く"_s, window);
  // Without this, "フォルダーを開く" would become the default button while focused, and Enter would open
  // the folder instead of closing the notice.
  open->setAutoDefault(false);
  // The folder comes from the absolute path: for a bare "tt.hed", parent_path would otherwise be
  // empty.
  QObject::connect(open, &QPushButton::clicked, window,
                   [folder = path.parent_path()] { OpenFolder(folder); });
  auto* ok = new QPushButton(u"OK"_s, window);
  ok->setDefault(true);
  // A screen reader reads the whole notice when it opens and on its focused button, as
  // it reads a message box; otherwise it hears only the title and "OK".
  const QString notice = made + u' ' + ToQString(path) + u' ' + advice.simplified();
  window->setAccessibleDescription(notice);
  ok->setAccessibleDescription(notice);
  QObject::connect(ok, &QPushButton::clicked, window, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(open);
  buttons->addWidget(ok);
  layout->addSpacing(8);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);  // as large as its text, no larger

  window->show();
  window->raise();
  window->activateWindow();
  // The focus starts on "OK", so Enter or Space closes the notice at once.
  ok->setFocus(Qt::OtherFocusReason);
  return window;
}

void ShowKeyNoticeWhenShown(QWidget* menu, const fs::path& key_file) {
  class OnFirstShow final : public QObject {
   public:
    // Parented to the menu, so the filter is deleted with it even if the menu is never shown.
    OnFirstShow(QWidget* menu, fs::path key_file)
        : QObject(menu), menu_(menu), key_file_(std::move(key_file)) {}

   private:
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (watched == menu_ && event->type() == QEvent::Show) {
        // A zero delay runs after the Show has been handled; with `menu_` as context, the call is
        // dropped if the menu is deleted first.
        QTimer::singleShot(0, menu_,
                           [menu = menu_, key_file = key_file_] { ShowKeyNotice(key_file, menu); });
        menu_->removeEventFilter(this);
        // Deleted later, not at once, because this runs inside its own eventFilter.
        deleteLater();
      }
      // The base returns false, so the Show still reaches the menu.
      return QObject::eventFilter(watched, event);
    }
    QWidget* menu_;
    fs::path key_file_;
  };
  menu->installEventFilter(new OnFirstShow(menu, key_file));
}

}  // namespace qevra::ui
