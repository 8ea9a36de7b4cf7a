// ui/main_menu.cc
//
// The main menu's window: its panels, buttons and list of kinds laid out in text units,
// the key stamp loaded at its start, and the tools and help texts it opens.
#include "ui/main_menu.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include "core/cipher_params.h"
#include "core/key_stamp_file.h"
#include "formats/file_kinds.h"
#include "formats/initial_folder_file.h"
#include "ui/close_guard.h"
#include "ui/drop_target.h"
#include "ui/key_notice.h"
#include "ui/label_fit.h"
#include "ui/qt_text.h"
#include "ui/viewer.h"
#include "ui/widgets.h"

namespace qevra::ui {
namespace {

using namespace Qt::Literals::StringLiterals;

constexpr int kMenuWidth = 700;
constexpr int kMenuHeight = 500;

// X11 colour names: "gray" is 190, 190, 190.
constexpr QRgb kGray = 0xffbebebe;
constexpr QRgb kWhite = 0xffffffff;
constexpr QRgb kDefaultColour = 0;  // keep the toolkit's colour

enum class Kind { kLabel, kPanel, kButton };

enum class Action {
  kNone,
  kExit,
  kSingleFileEncrypt,
  kBatchEncrypt,
  kTextEntry,
  kBatchDecrypt,
  kOperatingInstructions,
  kSourceFileNotes,
  kChooseInitialFolder,
  kTakeFilesToEncrypt,  // a panel that takes dropped files
  kTakeFilesToDecrypt,
};

// The order in which Tab goes through the buttons: as they are read, one panel at a time.
constexpr std::array kTabOrder = {
    Action::kOperatingInstructions, Action::kSourceFileNotes,
    Action::kChooseInitialFolder,   Action::kBatchEncrypt,
    Action::kSingleFileEncrypt,     Action::kTextEntry,
    Action::kBatchDecrypt,          Action::kExit,
};

// One widget of the menu. Sizes are in text units of the widget's own font; 0 keeps the
// natural size in that direction. A panel is a label with its text at its top-left.
struct MenuItem {
  Kind kind;
  std::u16string_view text;
  int x;
  int y;
  int chars;
  int lines;
  int points;
  bool bold;
  QRgb background;
  QRgb color;
  Action action;
};

// Made in this order, so that a later widget lies above an earlier one: the tool buttons
// stand on the two panels, the list of accepted file kinds on the grey background. The
// kinds themselves come from the table of kinds, one line each under the heading (the
// first item), laid out by LayOutKindList; kKindLine gives their column and largest font.
constexpr MenuItem kKindLine = {Kind::kLabel, {},     380,          0, 0, 0, 14, false,
                                kGray,        kWhite, Action::kNone};
constexpr MenuItem kMenuItems[] = {
    {Kind::kLabel, u"※入力可能ファイル", 370, 295, 0, 0, 14, false, kGray, kWhite, Action::kNone},
    {Kind::kPanel, u"暗号化", 30, 100, 23, 14, 18, false, 0xffe6e6fa, kDefaultColour,
     Action::kTakeFilesToEncrypt},
    {Kind::kPanel, u"復号化", 360, 100, 23, 7, 18, false, 0xffffe4b5, kDefaultColour,
     Action::kTakeFilesToDecrypt},
    {Kind::kLabel, u"© 2026 Qevra", 0, 470, 100, 0, 10, false, kGray, kWhite, Action::kNone},
    {Kind::kLabel, u"無断複製・配布を禁じます", 530, 470, 0, 0, 10, false, kGray, kWhite,
     Action::kNone},
    {Kind::kButton, u"終了", 600, 400, 4, 1, 20, false, 0xffd7eeff, kDefaultColour, Action::kExit},
    {Kind::kButton, u"エラー内容を確認\n(1つのファイルを選ぶ)", 60, 240, 20, 3, 17, false,
     0xffffff99, kDefaultColour, Action::kSingleFileEncrypt},
    {Kind::kButton, u"ファイルを選ぶ", 60, 140, 20, 3, 17, false, 0xffffff99, kDefaultColour,
     Action::kBatchEncrypt},
    {Kind::kButton, u"キーボードから入力", 60, 340, 20, 3, 17, false, 0xff98fb98, kDefaultColour,
     Action::kTextEntry},
    {Kind::kButton, u"ファイルを選ぶ", 390, 160, 20, 3, 17, false, 0xffffeeff, kDefaultColour,
     Action::kBatchDecrypt},
    {Kind::kButton, u"操作方法", 30, 20, 8, 1, 22, false, 0xffead9ef, kDefaultColour,
     Action::kOperatingInstructions},
    {Kind::kButton, u"元データファイルの作成", 194, 20, 19, 2, 12, true, 0xffead9ef, kDefaultColour,
     Action::kSourceFileNotes},
    {Kind::kButton, u"初期表示フォルダーの変更", 420, 20, 23, 2, 13, true, 0xffead9ef,
     kDefaultColour, Action::kChooseInitialFolder},
};

// The exit button's item: the list of kinds ends above it.
constexpr const MenuItem& ExitButton() {
  for (const MenuItem& item : kMenuItems) {
    if (item.action == Action::kExit) {
      return item;
    }
  }
  return kMenuItems[0];
}

// What a screen reader says of the buttons beyond their text: the two "ファイルを選ぶ"
// say which panel they stand on, and "終了" that it ends the program, where a tool
// window's "終了" closes only that window. An empty name keeps the button's text.
constexpr struct {
  Action action;
  std::u16string_view name;
  std::u16string_view description;
} kSpoken[] = {
    {Action::kBatchEncrypt, u"暗号化するファイルを選ぶ",
     u"1から100個のファイルをまとめて暗号化します"},
    {Action::kSingleFileEncrypt, u"エラー内容を確認 (暗号化するファイルを1つ選ぶ)",
     u"1つのファイルを暗号化し、エラーの内容を表示します"},
    {Action::kTextEntry, u"", u"キーボードから入力した文章を暗号化します"},
    {Action::kBatchDecrypt, u"復号化するファイルを選ぶ", u"1から100個のanファイルを復号化します"},
    {Action::kExit, u"", u"システムを終了します"},
};

void SetSpokenText(QPushButton* button, Action action) {
  for (const auto& spoken : kSpoken) {
    if (spoken.action == action) {
      if (!spoken.name.empty()) {
        button->setAccessibleName(ToQString(spoken.name));
      }
      button->setAccessibleDescription(ToQString(spoken.description));
    }
  }
}

QColor ColourOf(QRgb rgb) {
  return rgb == kDefaultColour ? QColor() : QColor::fromRgb(rgb);
}

struct MenuState {
  MenuEnvironment env;
  std::string tt;             // the key stamp, handed to every tool
  core::CipherParams cipher;  // derived from `tt`, for the tools opened on dropped files
  DropPanels panels;          // where dropped files are taken
  QWidget* window = nullptr;
  std::array<QPushButton*, kTabOrder.size()> tab_order{};
  bool exiting = false;  // the exit was confirmed: let every close through
};

// The message for a key stamp that cannot be used, or nullopt when it can.
std::optional<QString> KeyStampError(const core::KeyStampLoad& load) {
  switch (load.status) {
    case core::KeyStampStatus::kRead:
    case core::KeyStampStatus::kCreated:
      if (core::DeriveCipherParams(load.stamp).has_value()) {
        return std::nullopt;
      }
      break;  // a damaged key file reads as unreadable
    case core::KeyStampStatus::kConfMissing:
      return u"confフォルダーが見つかりません。プログラムのフォルダーから起動してください。"_s;
    case core::KeyStampStatus::kCannotWrite:
      return u"鍵ファイル(conf/tt.hed)を作成できません。"_s;
    case core::KeyStampStatus::kCannotRead:
      break;
  }
  return u"鍵ファイル(conf/tt.hed)を読み込めません。ファイルを確認してください。"_s;
}

void ExitAction(MenuState& s) {
  if (!s.env.ask_yes_no(s.window, u"確認"_s, u"システムを終了してもよろしいですか？"_s)) {
    return;
  }
  s.exiting = true;
  s.env.end_program();
}

// The chosen folder goes to conf/dpath.hed; a cancelled chooser stores an empty line.
void ChooseInitialFolder(MenuState& s) {
  const QString folder = s.env.choose_folder(s.window);
  if (!formats::WriteInitialFolder(s.env.conf_dir, ToU16(folder))) {
    s.env.show_error(u"Error"_s, u"初期表示フォルダー(conf/dpath.hed)を保存できません。"_s);
  }
}

void Connect(QPushButton* button, Action action, const std::shared_ptr<MenuState>& state) {
  const auto open_tool = [&](OpenTool open) {
    QObject::connect(button, &QPushButton::clicked, state->window,
                     [state, open = std::move(open)] { open(state->tt, state->env.conf_dir); });
  };
  const auto on_click = [&](void (*act)(MenuState&)) {
    QObject::connect(button, &QPushButton::clicked, state->window, [state, act] { act(*state); });
  };
  switch (action) {
    case Action::kNone:
    case Action::kTakeFilesToEncrypt:
    case Action::kTakeFilesToDecrypt:
      return;
    case Action::kExit:
      return on_click(ExitAction);
    case Action::kSingleFileEncrypt:
      return open_tool(state->env.single_file_encrypt);
    case Action::kBatchEncrypt:
      return open_tool(state->env.batch_encrypt);
    case Action::kTextEntry:
      return open_tool(state->env.text_entry);
    case Action::kBatchDecrypt:
      return open_tool(state->env.batch_decrypt);
    case Action::kOperatingInstructions:
      return on_click([](MenuState& s) { OpenOperatingInstructions(s.env.conf_dir); });
    case Action::kSourceFileNotes:
      return on_click([](MenuState& s) { OpenSourceFileNotes(s.env.conf_dir); });
    case Action::kChooseInitialFolder:
      return on_click(ChooseInitialFolder);
  }
}

// Where the lines of the list of kinds go: the tops of the lines, and their size.
struct KindListLayout {
  int points = 0;
  std::vector<int> tops;
};

// The list of kinds under its heading `heading` and above the exit button, whose top is
// at `exit_top`: the lines' baselines at equal steps from the heading's baseline, the last
// line's box ending a pixel above the button. A step is at most the font's line spacing.
// Where it is under a line of the font (its em height, as TextUnits measures lines), the
// lines would run into each other, and the font is made a point smaller, down to 11
// points; at 11 points the lines take the step there is.
KindListLayout LayOutKindList(const std::vector<QString>& lines, const QWidget& heading,
                              int exit_top) {
  KindListLayout layout{.points = kKindLine.points};
  if (lines.empty()) {
    return layout;
  }
  const int count = static_cast<int>(lines.size());
  const int heading_baseline = heading.y() + QFontMetrics(heading.font()).ascent();
  int step = 0;
  int ascent = 0;
  for (int points = kKindLine.points; points >= kSmallestFittedPoints; --points) {
    const QFont font = DefaultFont(points, kKindLine.bold);
    const QFontMetrics metrics(font);
    QLabel probe;
    probe.setTextFormat(Qt::PlainText);
    probe.setFont(font);
    int box = 0;  // the tallest line's natural height
    for (const QString& line : lines) {
      probe.setText(line);
      box = std::max(box, probe.sizeHint().height());
    }
    layout.points = points;
    ascent = metrics.ascent();
    const int last_baseline = exit_top - 1 - (box - ascent);
    step = std::min(metrics.lineSpacing(), (last_baseline - heading_baseline) / count);
    if (step >= TextUnits(font, 0, 1).height()) {
      break;
    }
  }
  for (int i = 1; i <= count; ++i) {
    layout.tops.push_back(heading_baseline + i * step - ascent);
  }
  return layout;
}

// A button's text units give its contents; the style adds its frame around them.
QSize ButtonSize(QPushButton* button, int chars, int lines) {
  QStyleOptionButton option;
  option.initFrom(button);  // no text: the contents' size is given, not measured
  return button->style()->sizeFromContents(QStyle::CT_PushButton, &option,
                                           TextUnits(button->font(), chars, lines), button);
}

// Makes the widget of `item` on the menu; returns it.
QWidget* MakeItem(const MenuItem& item, const std::shared_ptr<MenuState>& state) {
  const QString text = ToQString(item.text);
  const QFont font = DefaultFont(item.points, item.bold);
  const QColor background = ColourOf(item.background);
  switch (item.kind) {
    case Kind::kLabel:
    case Kind::kPanel: {
      auto* label = new QLabel(text, state->window);
      label->setTextFormat(Qt::PlainText);
      label->setFont(font);
      SetColours(label, background, ColourOf(item.color));
      // A label on the window's own grey is not painted: the rows of the file-kind list
      // are closer than their natural height, and each would cover the descenders of the
      // row above.
      label->setAutoFillBackground(item.background != kGray);
      if (item.kind == Kind::kPanel) {
        label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
      }
      const QSize natural = label->sizeHint();
      const QSize units = TextUnits(font, item.chars, item.lines);
      label->setGeometry(item.x, item.y, item.chars > 0 ? units.width() : natural.width(),
                         item.lines > 0 ? units.height() : natural.height());
      if (item.action == Action::kTakeFilesToEncrypt) {
        state->panels.encryption = label->geometry();
      } else if (item.action == Action::kTakeFilesToDecrypt) {
        state->panels.decryption = label->geometry();
      }
      return label;
    }
    case Kind::kButton: {
      auto* button = new QPushButton(text, state->window);
      button->setAutoDefault(true);  // Enter and Return press it, as Space does
      button->setFont(font);
      SetColours(button, background, Qt::black);
      button->setGeometry(
          QRect(QPoint(item.x, item.y), ButtonSize(button, item.chars, item.lines)));
      Connect(button, item.action, state);
      SetSpokenText(button, item.action);
      for (std::size_t i = 0; i < kTabOrder.size(); ++i) {
        if (kTabOrder[i] == item.action) {
          state->tab_order[i] = button;
        }
      }
      return button;
    }
  }
  return nullptr;
}

// Opens the batch tool of `panel` on files dropped there, or given from outside.
void OpenOn(const MenuState& s, DropPanel panel, std::vector<std::filesystem::path> files) {
  switch (panel) {
    case DropPanel::kNone:
      return;
    case DropPanel::kEncryption:
      s.env.encrypt_dropped(s.cipher, std::move(files));
      return;
    case DropPanel::kDecryption:
      s.env.decrypt_dropped(s.cipher, std::move(files));
      return;
  }
}

// Files dropped onto a panel (or a button on it) open that panel's batch tool on them.
TakeFiles TakeFilesAt(const std::shared_ptr<MenuState>& state, QPoint position) {
  const DropPanel panel = PanelAt(state->panels, position);
  if (panel == DropPanel::kNone) {
    return {};
  }
  return [state, panel](std::vector<std::filesystem::path> files) {
    OpenOn(*state, panel, std::move(files));
  };
}

}  // namespace

bool AskYesNoBox(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
  KeepAboveToolWindows(&box);
  return box.exec() == QMessageBox::Yes;
}

QString ChooseFolderDialog(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  KeepAboveToolWindows(&dialog);
  return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

void ShowErrorBox(const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
  KeepAboveToolWindows(&box);
  box.exec();
}

void EndProgram() {
  QApplication::closeAllWindows();
  QApplication::quit();
}

std::unique_ptr<QWidget> MakeMainMenu(const MenuEnvironment& env) {
  auto state = std::make_shared<MenuState>();
  state->env = env;

  // 1. The window.
  auto window = std::make_unique<QWidget>();
  state->window = window.get();
  window->setWindowTitle(u"Qevra"_s);
  QPalette palette = window->palette();
  palette.setColor(QPalette::Window, QColor::fromRgb(kGray));
  window->setPalette(palette);
  window->setAutoFillBackground(true);
  const QPoint corner = CentredTopLeft(kMenuWidth, kMenuHeight);
  PlaceWindow(window.get(), corner.x(), corner.y(), kMenuWidth, kMenuHeight);
  window->setFixedSize(kMenuWidth, kMenuHeight);
  const QString icon = ToQString(env.conf_dir / "favicon.ico");
  if (QFile::exists(icon)) {
    QApplication::setWindowIcon(QIcon(icon));  // the default icon of every window
  }

  // 2. The key stamp.
  const core::KeyStampLoad load = core::LoadOrCreateKeyStamp(env.conf_dir, env.now_key_stamp);
  if (const std::optional<QString> error = KeyStampError(load)) {
    env.show_error(u"Error"_s, *error);
    return nullptr;
  }
  state->tt = load.stamp;
  state->cipher = *core::DeriveCipherParams(load.stamp);  // checked by KeyStampError
  if (load.status == core::KeyStampStatus::kCreated) {
    // The first start: where the new key file is, and to keep a copy of it.
    ShowKeyNoticeWhenShown(window.get(), core::KeyStampPath(env.conf_dir));
  }

  // 3. The widgets, in order.
  const QWidget* heading = MakeItem(kMenuItems[0], state);
  std::vector<QString> lines;
  for (const formats::FileKindRow& kind : env.kinds) {
    lines.push_back(ToQString(kind.menu_label));
  }
  const KindListLayout kinds = LayOutKindList(lines, *heading, ExitButton().y);
  for (std::size_t i = 0; i < env.kinds.size(); ++i) {
    MenuItem item = kKindLine;
    item.text = env.kinds[i].menu_label;
    item.y = kinds.tops[i];
    item.points = kinds.points;
    MakeItem(item, state);
  }
  for (const MenuItem& item : std::span(kMenuItems).subspan(1)) {
    MakeItem(item, state);
  }
  for (std::size_t i = 1; i < state->tab_order.size(); ++i) {
    QWidget::setTabOrder(state->tab_order[i - 1], state->tab_order[i]);
  }
  state->tab_order.front()->setFocus();  // where the focus starts when the menu is shown
  AcceptFileDrops(window.get(), [state](QPoint position) { return TakeFilesAt(state, position); });
  if (env.offer_open_on_panel) {
    env.offer_open_on_panel([weak = std::weak_ptr<MenuState>(state)](
                                DropPanel panel, std::vector<std::filesystem::path> files) {
      if (const std::shared_ptr<MenuState> s = weak.lock()) {
        OpenOn(*s, panel, std::move(files));
      }
    });
  }

  // 4. The window manager's close control asks the same question as "終了".
  GuardClose(window.get(), [state] {
    if (!state->exiting) {
      ExitAction(*state);
    }
    return state->exiting;
  });
  return window;
}

}  // namespace qevra::ui
