// ui/text_entry_tool.cc
//
// The text-entry window: the text box with its own scroll bar and keys, the name field,
// and the job run when "暗号化" is pressed.
#include "ui/text_entry_tool.h"

#include <memory>
#include <string>

#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>

#include "core/clock.h"
#include "jobs/output_names.h"
#include "jobs/text_entry_job.h"
#include "ui/accessibility.h"
#include "ui/button_row.h"
#include "ui/messages.h"
#include "ui/open_folder.h"
#include "ui/qt_text.h"
#include "ui/tools.h"
#include "ui/widgets.h"

namespace qevra::ui {
namespace {

using namespace Qt::Literals::StringLiterals;

constexpr int kWidth = 850;

struct TextEntryState {
  core::CipherParams cipher;
  std::filesystem::path working_folder;
  QWidget* window = nullptr;
  QLineEdit* name = nullptr;
  QPlainTextEdit* text = nullptr;
};

// A second scroll bar beside the box, kept in step with the box's own (hidden) one.
QScrollBar* LinkedScrollBar(QPlainTextEdit* box, QWidget* parent) {
  auto* bar = new QScrollBar(Qt::Vertical, parent);
  QScrollBar* own = box->verticalScrollBar();
  box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QObject::connect(own, &QScrollBar::rangeChanged, bar, &QScrollBar::setRange);
  QObject::connect(own, &QScrollBar::valueChanged, bar, &QScrollBar::setValue);
  QObject::connect(bar, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
  QObject::connect(own, &QScrollBar::rangeChanged, bar,
                   [own, bar] { bar->setPageStep(own->pageStep()); });
  return bar;
}

// The next (or, backwards, the previous) widget after `from` that Tab would reach.
QWidget* NextTabStop(QWidget* from, bool forward) {
  QWidget* w = from;
  do {
    w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
  } while (w != from && !(w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)));
  return w;
}

// The entry window's own keys, seen as key presses and not as shortcuts: a shortcut in
// this window makes Qt look every typed key up in the keyboard map once more, and
// characters that an input tool has just mapped to a spare key are then lost.
// In the text box Tab types a tab; Ctrl+Tab leaves it for the next widget and
// Ctrl+Shift+Tab for the one before, as Tab and Shift+Tab do elsewhere. Escape, which
// no field takes, reaches the window and closes it.
void HandleEntryKeys(QWidget* window, QPlainTextEdit* box) {
  class Keys final : public QObject {
   public:
    Keys(QWidget* window, QPlainTextEdit* box) : QObject(window), window_(window), box_(box) {}

   private:
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() != QEvent::KeyPress) {
        return QObject::eventFilter(watched, event);
      }
      const auto* key = static_cast<QKeyEvent*>(event);
      const bool ctrl = key->modifiers().testFlag(Qt::ControlModifier);
      if (watched == box_ && ctrl && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
        const bool forward = key->key() == Qt::Key_Tab;
        NextTabStop(box_, forward)->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
      }
      if (watched == window_ && key->key() == Qt::Key_Escape &&
          key->modifiers() == Qt::NoModifier) {
        window_->close();
        return true;
      }
      return QObject::eventFilter(watched, event);
    }
    QWidget* window_;
    QPlainTextEdit* box_;
  };
  auto* keys = new Keys(window, box);
  box->installEventFilter(keys);
  window->installEventFilter(keys);
}

// The result window's lines above its close button. It opens on the user's press of
// "暗号化", above the entry window, and takes the keyboard.
void ShowResultWindow(std::initializer_list<ScreenLine> lines) {
  QWidget* window = MakeToolWindow(u"暗号化"_s);
  AddCloseButton(*BottomStack(window), window);
  AddLines(*TopStack(window), lines);
  DescribeResult(window);
  window->show();
  KeepOnTop(window);
}

// The done screen names the folder the two files went to, and opens it on request. A
// folder too long for the window is shortened in its middle; its tooltip holds it whole.
void ShowDone(const std::filesystem::path& folder) {
  QWidget* window = MakeToolWindow(u"暗号化"_s);
  QPushButton* close = AddCloseButton(*BottomStack(window), window);
  QPushButton* open =
      AddButtonBeside(*BottomStack(window), close, u"フォルダーを開く"_s, Qt::white);
  QObject::connect(open, &QPushButton::clicked, window, [folder] { OpenFolder(folder); });
  AddLines(*TopStack(window),
           {{{}, {}}, {OutcomeText(formats::Outcome::kDone), RedMessageStyle()}});
  const QString line = u"保存先："_s + ToQString(folder);
  QLabel* label = AddLabel(*TopStack(window), line, {.points = 10});
  label->setText(label->fontMetrics().elidedText(line, Qt::ElideMiddle, window->width() - 20));
  label->setToolTip(ToQString(folder));
  DescribeResult(window);
  window->show();
  KeepOnTop(window);
}

void ShowError(const QString& message) {
  ShowResultWindow(
      {{{}, {}}, {u"Error"_s, ErrorHeadingStyle()}, {{}, {}}, {message, MessageStyle()}});
}

// The box's content, character for character. Qt keeps the breaks the user types as
// paragraph separators (Enter) and line separators (Shift+Enter); they become line feeds.
// A U+2029 or U+2028 in pasted text is stored the same way and cannot be told apart, so
// it becomes a line feed too. Everything else stays, no-break spaces among it (which
// toPlainText() would turn into ordinary spaces).
std::u16string BoxText(const QPlainTextEdit& box) {
  std::u16string text = ToU16(box.document()->toRawText());
  for (char16_t& c : text) {
    if (c == u'\u2029' || c == u'\u2028') {
      c = u'\n';
    }
  }
  return text;
}

void Encrypt(TextEntryState& s) {
  // The box always ends its last line with a line feed, and the text carries it.
  const std::u16string text = BoxText(*s.text) + u"\n";
  const std::u16string name = ToU16(s.name->text());

  // A failure keeps the entry window open with what was typed, under the result window;
  // only a success, or a window with nothing in it, closes it.
  if (text == u"\n" || name.empty()) {
    if (text == u"\n" && name.empty()) {
      s.window->close();
    }
    ShowError(u"文字またはファイル名がありません"_s);
    return;
  }
  if (!jobs::IsUsableTypedName(name)) {
    ShowError(u"ファイル名に使用できない文字が含まれています"_s);
    return;
  }
  const std::string run_stamp = core::NowRunStamp();
  switch (jobs::EncryptTypedText(s.working_folder, name, text, s.cipher, run_stamp)) {
    case formats::Outcome::kDone:
      s.window->close();
      ShowDone(s.working_folder);
      return;
    case formats::Outcome::kTooManyCharacters:
      ShowError(OutcomeText(formats::Outcome::kTooManyCharacters));
      return;
    case formats::Outcome::kUnreadableText:
    case formats::Outcome::kWordReadError:
    case formats::Outcome::kEmptyText:
    case formats::Outcome::kReadError:
    case formats::Outcome::kOtherFailure:
    case formats::Outcome::kWrongKey:
    case formats::Outcome::kStopped:
    case formats::Outcome::kNoTextCells:
    case formats::Outcome::kPasswordOrOldFormat:
    case formats::Outcome::kCellTooLong:
    case formats::Outcome::kChangedBySpreadsheet:
    case formats::Outcome::kNoText:
    case formats::Outcome::kEquations:
      ShowResultWindow({{{}, {}},
                        {u"Error"_s, RedMessageStyle()},
                        {OutcomeText(formats::Outcome::kOtherFailure), MessageStyle()}});
      return;
  }
}

}  // namespace

QWidget* OpenTextEntryTool(const core::CipherParams& cipher,
                           const std::filesystem::path& working_folder) {
  auto state = std::make_shared<TextEntryState>();
  state->cipher = cipher;
  state->working_folder = working_folder;

  auto* window = new QWidget;
  state->window = window;
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowTitle(u"テキストから暗号化"_s);
  const QSize screen = QGuiApplication::primaryScreen()->size();
  const int height = screen.height() / 2;
  PlaceWindow(window, static_cast<int>(screen.width() / 2.0 - 425.0),
              static_cast<int>(screen.height() / 2.0 - height / 2.0), kWidth, height);
  window->setMinimumSize(500, 200);
  window->setFixedWidth(kWidth);  // only the height can change

  auto* outer = new QGridLayout(window);
  outer->setContentsMargins(0, 0, 0, 0);
  // A plain widget, not a frame: a screen reader passes through it to the fields inside,
  // where it would take a frame for an inactive window of its own and stay silent.
  auto* frame = new QWidget(window);
  outer->addWidget(frame, 0, 0);
  outer->setRowStretch(0, 1);
  outer->setColumnStretch(0, 1);

  auto* grid = new QGridLayout(frame);
  grid->setContentsMargins(10, 10, 10, 10);
  grid->setRowStretch(1, 1);
  grid->setColumnStretch(0, 1);

  state->name = new QLineEdit(frame);
  state->name->setFixedWidth(TextUnits(state->name->font(), 20, 1).width());
  state->name->setAccessibleName(u"ファイル名"_s);
  state->name->setAccessibleDescription(u"任意のファイル名を入力"_s);
  grid->addWidget(state->name, 0, 0, 1, 2, Qt::AlignTop | Qt::AlignHCenter);
  auto* encrypt = new QPushButton(u"暗号化"_s, frame);
  encrypt->setAutoDefault(true);  // Enter and Return press it too
  grid->addWidget(encrypt, 0, 0, 1, 2, Qt::AlignTop | Qt::AlignRight);

  state->text = new QPlainTextEdit(frame);
  state->text->setFont(QFont(u"Helvetica"_s, 16));
  state->text->setTabChangesFocus(false);  // texts hold tabs: Tab types one
  state->text->setAccessibleName(u"暗号化したい文章"_s);
  state->text->setAccessibleDescription(u"Tabはタブ文字になります。Ctrl+Tabで次へ移動します"_s);
  grid->addWidget(state->text, 1, 0);
  grid->addWidget(LinkedScrollBar(state->text, frame), 1, 1);

  // Made after the frame, so they lie in front of it.
  const QString left = u"①暗号化したい文章を入力↓ \u3000②任意のファイル名を入力→"_s;
  for (const auto& [text, x] :
       {std::pair{left, 10}, std::pair{u"③右のボタンをクリックし、暗号化→"_s, 550}}) {
    auto* label = new QLabel(text, window);
    label->setFont(DefaultFont(10));
    label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    label->adjustSize();
    label->move(x, 10);
    label->raise();
  }

  QObject::connect(encrypt, &QPushButton::clicked, window, [state] { Encrypt(*state); });
  // Escape closes it, as its close control does: nothing is written.
  HandleEntryKeys(window, state->text);
  window->show();
  return window;
}

QWidget* mt18emain(const std::string& tt, const std::filesystem::path& /*conf_dir*/) {
  const std::optional<core::CipherParams> cipher = core::DeriveCipherParams(tt);
  if (!cipher) {
    return nullptr;
  }
  return OpenTextEntryTool(*cipher, std::filesystem::current_path());
}

}  // namespace qevra::ui
