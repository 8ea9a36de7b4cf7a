// ui/text_entry_tool.cc
#include "ui/text_entry_tool.h"

#include <memory>
#include <string>

#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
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

// The result window's lines above its close button. It opens on the user's press of
// "暗号化", above the entry window, and takes the keyboard.
void ShowResultWindow(std::initializer_list<ScreenLine> lines) {
  QWidget* window = MakeToolWindow(u"暗号化"_s);
  AddCloseButton(*BottomStack(window), window);
  AddLines(*TopStack(window), lines);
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
  auto* frame = new QFrame(window);
  outer->addWidget(frame, 0, 0);
  outer->setRowStretch(0, 1);
  outer->setColumnStretch(0, 1);

  auto* grid = new QGridLayout(frame);
  grid->setContentsMargins(10, 10, 10, 10);
  grid->setRowStretch(1, 1);
  grid->setColumnStretch(0, 1);

  state->name = new QLineEdit(frame);
  state->name->setFixedWidth(TextUnits(state->name->font(), 20, 1).width());
  grid->addWidget(state->name, 0, 0, 1, 2, Qt::AlignTop | Qt::AlignHCenter);
  auto* encrypt = new QPushButton(u"暗号化"_s, frame);
  encrypt->setAutoDefault(true);  // Enter and Return press it too
  grid->addWidget(encrypt, 0, 0, 1, 2, Qt::AlignTop | Qt::AlignRight);

  state->text = new QPlainTextEdit(frame);
  state->text->setFont(QFont(u"Helvetica"_s, 16));
  state->text->setTabChangesFocus(false);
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
