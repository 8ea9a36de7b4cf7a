// tests/ui/main_menu_test.cc
//
// The main menu, built in a temporary working folder. The exit question, the folder
// chooser, the error box and the four tools are replaced by recorders, so each test sees
// what the menu asked, stored and opened.
#include "ui/main_menu.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QFontInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "core/atomic_file.h"
#include "formats/file_kinds.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/screen_text.h"
#include "ui/file_tool.h"
#include "ui/open_folder.h"
#include "ui/qt_text.h"
#include "ui/tools.h"
#include "ui/widgets.h"

namespace qevra::ui {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
namespace fs = std::filesystem;

constexpr std::string_view kStamp = "20240102030405";

// What the menu did through its environment.
struct Recorder {
  bool answer = false;                                 // the answer to every question
  std::vector<std::pair<QString, QString>> questions;  // title, text
  QString folder;                                      // what the folder chooser returns
  int chooser_calls = 0;
  std::vector<std::pair<QString, QString>> errors;          // title, text
  std::vector<std::pair<std::string, std::string>> opened;  // tool, key stamp
  bool wrong_conf_dir = false;  // a tool was given another conf folder than the menu's
  int ends = 0;
};

MenuEnvironment EnvironmentFor(const fs::path& conf_dir, Recorder& r) {
  MenuEnvironment env;
  env.conf_dir = conf_dir;
  env.now_key_stamp = [] { return std::string(kStamp); };
  env.ask_yes_no = [&r](QWidget*, const QString& title, const QString& text) {
    r.questions.emplace_back(title, text);
    return r.answer;
  };
  env.choose_folder = [&r](QWidget*) {
    ++r.chooser_calls;
    return r.folder;
  };
  env.show_error = [&r](const QString& title, const QString& text) {
    r.errors.emplace_back(title, text);
  };
  env.end_program = [&r] {
    ++r.ends;
    EndProgram();  // the real end: every window closes (the event loop is not running)
  };
  const auto recorder = [&r, conf_dir](std::string tool) {
    return [&r, tool, conf_dir](const std::string& tt, const fs::path& given) -> QWidget* {
      r.wrong_conf_dir = r.wrong_conf_dir || given != conf_dir;
      r.opened.emplace_back(tool, tt);
      return nullptr;
    };
  };
  env.single_file_encrypt = recorder("_18emain");
  env.batch_encrypt = recorder("m18emain");
  env.batch_decrypt = recorder("m18dmain");
  env.text_entry = recorder("mt18emain");
  return env;
}

// A working folder's conf/ with a key file in it.
fs::path MakeConf(const TempDir& dir) {
  const fs::path conf = dir.path() / "conf";
  fs::create_directory(conf);
  WriteFile(conf, "tt.hed", kStamp);
  return conf;
}

QList<QWidget*> VisibleWindows() {
  QList<QWidget*> shown;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible()) {
      shown.push_back(w);
    }
  }
  return shown;
}

QPushButton* ButtonAt(QWidget* menu, const QString& text, QPoint position) {
  for (QPushButton* b : menu->findChildren<QPushButton*>()) {
    if (b->text() == text && b->pos() == position) {
      return b;
    }
  }
  return nullptr;
}

QString Text(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) {
    return label->text();
  }
  if (auto* button = qobject_cast<QPushButton*>(w)) {
    return button->text();
  }
  return {};
}

enum class Kind { kLabel, kPanel, kButton };

constexpr QRgb kGray = 0xffbebebe;  // X11 "gray"
constexpr QRgb kWhite = 0xffffffff;
constexpr QRgb kBlack = 0xff000000;
constexpr QRgb kDefault = 0;  // the application palette's colour

// The menu's widgets, in the order they are made (which is also their stacking order).
struct WidgetRow {
  const char* rule;
  Kind kind;
  std::u16string_view text;
  int x;
  int y;
  int points;
  bool bold;
  QRgb background;
  QRgb color;
};
constexpr WidgetRow kHeading = {
    "file kinds heading", Kind::kLabel, u"※入力可能ファイル", 370, 295, 14, false, kGray, kWhite};
constexpr WidgetRow kAfterKinds[] = {
    {"encryption panel", Kind::kPanel, u"暗号化", 30, 100, 18, false, 0xffe6e6fa, kDefault},
    {"decryption panel", Kind::kPanel, u"復号化", 360, 100, 18, false, 0xffffe4b5, kDefault},
    {"rights notice", Kind::kLabel, u"© 2026 Qevra", 0, 470, 10, false, kGray, kWhite},
    {"copying notice", Kind::kLabel, u"無断複製・配布を禁じます", 530, 470, 10, false, kGray,
     kWhite},
    {"exit", Kind::kButton, u"終了", 600, 400, 20, false, 0xffd7eeff, kBlack},
    {"single-file encryption", Kind::kButton, u"エラー内容を確認\n(1つのファイルを選ぶ)", 60, 240,
     17, false, 0xffffff99, kBlack},
    {"batch encryption", Kind::kButton, u"ファイルを選ぶ", 60, 140, 17, false, 0xffffff99, kBlack},
    {"text entry", Kind::kButton, u"キーボードから入力", 60, 340, 17, false, 0xff98fb98, kBlack},
    {"batch decryption", Kind::kButton, u"ファイルを選ぶ", 390, 160, 17, false, 0xffffeeff, kBlack},
    {"operating instructions", Kind::kButton, u"操作方法", 30, 20, 22, false, 0xffead9ef, kBlack},
    {"source-file notes", Kind::kButton, u"元データファイルの作成", 194, 20, 12, true, 0xffead9ef,
     kBlack},
    {"initial folder", Kind::kButton, u"初期表示フォルダーの変更", 420, 20, 13, true, 0xffead9ef,
     kBlack},
};

// The menu's widgets in order: the heading, one line for each kind of the table, then the
// rest. The kinds' lines are placed and sized by the number of rows (y and points 0; see
// LaysOutTheListOfKindsFromItsRows).
std::vector<WidgetRow> Widgets() {
  std::vector<WidgetRow> rows = {kHeading};
  for (const qevra::formats::FileKindRow& kind : qevra::formats::FileKinds()) {
    rows.push_back({"a file kind", Kind::kLabel, kind.menu_label, 380, 0, 0, false, kGray, kWhite});
  }
  rows.insert(rows.end(), std::begin(kAfterKinds), std::end(kAfterKinds));
  return rows;
}

// The place of the row named `rule` in Widgets().
qsizetype IndexOf(const std::vector<WidgetRow>& rows, std::string_view rule) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].rule == rule) {
      return static_cast<qsizetype>(i);
    }
  }
  return -1;
}

QColor Expected(QRgb rgb, QPalette::ColorRole role) {
  return rgb == kDefault ? QApplication::palette().color(role) : QColor::fromRgb(rgb);
}

}  // namespace

class MainMenuTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { UseJapaneseDefaultFont(); }  // as the program does at start

  void cleanup() { QVERIFY(qevra::testing_support::CloseAllWindows()); }

  void BuildsTheWindowAndEveryWidgetInOrder() {
    const TempDir dir;
    Recorder r;
    const std::unique_ptr<QWidget> menu = MakeMainMenu(EnvironmentFor(MakeConf(dir), r));
    QVERIFY(menu != nullptr);

    QCOMPARE(menu->windowTitle(), u"Qevra"_s);
    QCOMPARE(menu->minimumSize(), QSize(700, 500));  // fixed in both directions
    QCOMPARE(menu->maximumSize(), QSize(700, 500));
    const QSize screen = QGuiApplication::primaryScreen()->size();
    QCOMPARE(menu->pos(), QPoint(static_cast<int>(screen.width() / 2.0 - 350),
                                 static_cast<int>(screen.height() / 2.0 - 250)));
    QCOMPARE(menu->palette().color(QPalette::Window), QColor(190, 190, 190));
    QVERIFY(menu->autoFillBackground());

    const QList<QWidget*> widgets =
        menu->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    const std::vector<WidgetRow> rows = Widgets();
    QCOMPARE(static_cast<std::size_t>(widgets.size()), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const WidgetRow& row = rows[i];
      QWidget* w = widgets[static_cast<qsizetype>(i)];
      const bool button = row.kind == Kind::kButton;
      CHECK_ROW(
          button ? qobject_cast<QPushButton*>(w) != nullptr : qobject_cast<QLabel*>(w) != nullptr,
          row.rule);
      CHECK_ROW(Text(w) == ToQString(row.text), row.rule);
      CHECK_ROW(w->pos() == QPoint(row.x, row.y > 0 ? row.y : w->y()), row.rule);
      CHECK_ROW(w->font().family() == QApplication::font().family(), row.rule);
      CHECK_ROW(row.points > 0 ? w->font().pointSize() == row.points
                               : w->font().pointSize() >= 11 && w->font().pointSize() <= 14,
                row.rule);
      CHECK_ROW(w->font().bold() == row.bold, row.rule);
      const QPalette::ColorRole face = button ? QPalette::Button : QPalette::Window;
      const QPalette::ColorRole ink = button ? QPalette::ButtonText : QPalette::WindowText;
      CHECK_ROW(w->palette().color(face) == Expected(row.background, face), row.rule);
      CHECK_ROW(w->palette().color(ink) == Expected(row.color, ink), row.rule);
      if (row.kind == Kind::kPanel) {
        const auto* panel = qobject_cast<QLabel*>(w);
        CHECK_ROW(panel->alignment() == (Qt::AlignTop | Qt::AlignLeft), row.rule);
        CHECK_ROW(panel->autoFillBackground(), row.rule);  // else its colour never shows
      }
    }
  }

  // The picture the table draws: tool buttons on their panels, the file-kind list on the
  // grey, nothing cut off, nothing covering a button.
  void LaysOutThePanelsAsDrawn() {
    const TempDir dir;
    Recorder r;
    const std::unique_ptr<QWidget> menu = MakeMainMenu(EnvironmentFor(MakeConf(dir), r));
    QVERIFY(menu != nullptr);
    const QList<QWidget*> w = menu->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    const std::vector<WidgetRow> rows = Widgets();
    QCOMPARE(static_cast<std::size_t>(w.size()), rows.size());
    const auto at = [&](std::string_view rule) { return w[IndexOf(rows, rule)]->geometry(); };

    constexpr struct {
      const char* rule;
      const char* panel;
      const char* button;
    } kOnPanels[] = {
        {"batch encryption on the encryption panel", "encryption panel", "batch encryption"},
        {"single-file encryption on the encryption panel", "encryption panel",
         "single-file encryption"},
        {"text entry on the encryption panel", "encryption panel", "text entry"},
        {"batch decryption on the decryption panel", "decryption panel", "batch decryption"},
    };
    for (const auto& c : kOnPanels) {
      CHECK_ROW(at(c.panel).contains(at(c.button)), c.rule);
    }
    const QRect encryption = at("encryption panel");
    const QRect decryption = at("decryption panel");
    const qsizetype first_button = IndexOf(rows, "exit");
    const qsizetype first_panel = IndexOf(rows, "encryption panel");
    for (qsizetype i = 0; i < first_panel; ++i) {  // the heading and the kinds
      const QRect g = w[i]->geometry();
      CHECK_ROW(!g.intersects(encryption) && !g.intersects(decryption),
                "file kinds stand on the grey");
    }
    for (const char* help : {"operating instructions", "source-file notes", "initial folder"}) {
      CHECK_ROW(!at(help).intersects(encryption) && !at(help).intersects(decryption),
                "help buttons stand above the panels");
    }
    for (qsizetype a = first_button; a < w.size(); ++a) {
      const char* rule = rows[static_cast<std::size_t>(a)].rule;
      for (qsizetype b = a + 1; b < w.size(); ++b) {
        CHECK_ROW(!w[a]->geometry().intersects(w[b]->geometry()), rule);
      }
      // Made after the panels, every button lies above them.
      CHECK_ROW(menu->childAt(w[a]->geometry().center()) == w[a], rule);
      // Its text fits across it.
      const QFontMetrics metrics(w[a]->font());
      for (const QString& line : Text(w[a]).split(u'\n')) {
        CHECK_ROW(metrics.horizontalAdvance(line) <= w[a]->width(), rule);
      }
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (std::string_view(rows[i].rule) != "rights notice") {  // 100 characters wide by design
        CHECK_ROW(menu->rect().contains(w[static_cast<qsizetype>(i)]->geometry()), rows[i].rule);
      }
    }
    // The list of kinds, however long, stays on the grey above the exit button.
    const QRect last_kind = w[first_panel - 1]->geometry();
    CHECK_ROW(last_kind.bottom() < at("exit").top(), "file kinds fit above the exit button");
  }

  // However many rows the table of kinds has, their lines stand at equal steps from the
  // heading down to above the exit button, at 14 points while that fits and smaller past
  // it (never under 11), and no line touches a button.
  void LaysOutTheListOfKindsFromItsRows() {
    const std::span<const formats::FileKindRow> table = formats::FileKinds();
    QVERIFY(!table.empty());
    constexpr std::u16string_view kMoreLabels[] = {
        u"・PowerPointファイル(.pptx)",    u"・OpenDocumentテキスト(.odt)",
        u"・リッチテキストファイル(.rtf)", u"・Webページ(.html)",
        u"・メールファイル(.eml)",         u"・電子書籍ファイル(.epub)"};
    constexpr struct {
      const char* rule;
      std::size_t rows;
      bool largest_font;  // the lines keep the heading's 14 points
    } kCases[] = {
        {"one row", 1, true},    {"three rows", 3, true}, {"four rows", 4, true},
        {"five rows", 5, false}, {"six rows", 6, false},
    };
    for (const auto& c : kCases) {
      // The table's own rows first, then rows made from its last one.
      std::vector<formats::FileKindRow> rows(table.begin(), table.end());
      rows.resize(std::min(rows.size(), c.rows));
      for (std::size_t i = 0; rows.size() < c.rows; ++i) {
        formats::FileKindRow more = table.back();
        more.menu_label = kMoreLabels[i];
        rows.push_back(more);
      }
      const TempDir dir;
      Recorder r;
      MenuEnvironment env = EnvironmentFor(MakeConf(dir), r);
      env.kinds = rows;
      const std::unique_ptr<QWidget> menu = MakeMainMenu(env);
      CHECK_ROW(menu != nullptr, c.rule);
      const QList<QWidget*> w = menu->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
      CHECK_ROW(static_cast<std::size_t>(w.size()) == 1 + rows.size() + std::size(kAfterKinds),
                c.rule);
      CHECK_ROW(Text(w[0]) == ToQString(kHeading.text), c.rule);
      // The steps are those of the baselines, from the heading's to each line's.
      const auto baseline = [](const QWidget* widget) {
        return widget->y() + QFontMetrics(widget->font()).ascent();
      };
      const int step = baseline(w[1]) - baseline(w[0]);
      CHECK_ROW(step > 0, c.rule);
      const int points = w[1]->font().pointSize();
      CHECK_ROW(points >= 11 && points <= 14, c.rule);
      CHECK_ROW((points == 14) == c.largest_font, c.rule);
      // A line that is not at the smallest size is at least a line of its font below the
      // one above: the lines do not run into each other.
      CHECK_ROW(points == 11 || step >= QFontInfo(w[1]->font()).pixelSize(), c.rule);
      QList<QRect> buttons;
      for (const QPushButton* b : menu->findChildren<QPushButton*>()) {
        buttons.push_back(b->geometry());
      }
      for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* line = qobject_cast<QLabel*>(w[static_cast<qsizetype>(i + 1)]);
        CHECK_ROW(line != nullptr && line->text() == ToQString(rows[i].menu_label), c.rule);
        CHECK_ROW(line->x() == 380, c.rule);
        CHECK_ROW(baseline(line) == baseline(w[0]) + static_cast<int>(i + 1) * step, c.rule);
        CHECK_ROW(line->font().pointSize() == points, c.rule);
        CHECK_ROW(menu->rect().contains(line->geometry()), c.rule);
        // One pixel round the line stays clear of every button.
        const QRect around = line->geometry().adjusted(-1, -1, 1, 1);
        for (const QRect& button : buttons) {
          CHECK_ROW(!around.intersects(button), c.rule);
        }
      }
      menu->close();
    }
  }

  void ToolButtonsOpenTheirToolsWithTheKeyStamp() {
    constexpr struct {
      const char* rule;
      std::u16string_view text;
      QPoint position;
      const char* tool;
    } kCases[] = {
        {"single-file encryption",
         u"エラー内容を確認\n(1つのファイルを選ぶ)",
         {60, 240},
         "_18emain"},
        {"batch encryption", u"ファイルを選ぶ", {60, 140}, "m18emain"},
        {"text entry", u"キーボードから入力", {60, 340}, "mt18emain"},
        {"batch decryption", u"ファイルを選ぶ", {390, 160}, "m18dmain"},
    };
    const TempDir dir;
    Recorder r;
    const std::unique_ptr<QWidget> menu = MakeMainMenu(EnvironmentFor(MakeConf(dir), r));
    QVERIFY(menu != nullptr);
    menu->show();
    for (const auto& c : kCases) {
      r.opened.clear();
      QPushButton* button = ButtonAt(menu.get(), ToQString(c.text), c.position);
      CHECK_ROW(button != nullptr, c.rule);
      button->click();
      CHECK_ROW(r.opened.size() == 1, c.rule);
      CHECK_ROW(r.opened[0].first == c.tool, c.rule);
      CHECK_ROW(r.opened[0].second == kStamp, c.rule);  // the stamp read from conf/tt.hed
      CHECK_ROW(!r.wrong_conf_dir, c.rule);  // the menu's own conf folder, not a literal one
      CHECK_ROW(menu->isVisible(), c.rule);
    }
    QVERIFY(r.questions.empty());
  }

  // The "終了" button and the window manager's close control ask the same question; yes
  // closes every window, no changes nothing.
  void ExitAsksOnBothRoutes() {
    constexpr struct {
      const char* rule;
      bool by_button;
      bool answer;
    } kCases[] = {
        {"button, yes", true, true},
        {"button, no", true, false},
        {"close control, yes", false, true},
        {"close control, no", false, false},
    };
    for (const auto& c : kCases) {
      const TempDir dir;
      Recorder r;
      r.answer = c.answer;
      const std::unique_ptr<QWidget> menu = MakeMainMenu(EnvironmentFor(MakeConf(dir), r));
      CHECK_ROW(menu != nullptr, c.rule);
      menu->show();
      QWidget tool;  // stands for an open tool window
      tool.show();
      CHECK_ROW(QTest::qWaitForWindowExposed(menu.get()), c.rule);

      if (c.by_button) {
        ButtonAt(menu.get(), u"終了"_s, {600, 400})->click();
      } else {
        menu->windowHandle()->close();  // what the window manager's close control sends
      }
      CHECK_ROW(r.questions.size() == 1, c.rule);  // once, also when the windows then close
      CHECK_ROW(r.questions[0].first == u"確認"_s, c.rule);
      CHECK_ROW(r.questions[0].second == u"システムを終了してもよろしいですか？"_s, c.rule);
      CHECK_ROW(r.ends == (c.answer ? 1 : 0), c.rule);
      CHECK_ROW(menu->isVisible() == !c.answer, c.rule);
      CHECK_ROW(tool.isVisible() == !c.answer, c.rule);
    }
  }

  void ViewersShowTheirFiles() {
    std::string long_text;
    for (int i = 1; i <= 200; ++i) {
      long_text += "第" + std::to_string(i) + "行 ボタンの説明\n";
    }
    const struct {
      const char* rule;
      std::u16string_view button;
      QPoint position;
      const char* file;
      std::string bytes;
      std::u16string_view title;
      QSize size;
      QString text;
    } cases[] = {
        {"operating instructions",
         u"操作方法",
         {30, 20},
         "readme.txt",
         long_text,
         u"操作方法",
         {700, 600},
         QString::fromUtf8(long_text)},
        {"source-file notes",
         u"元データファイルの作成",
         {194, 20},
         "texteditor.txt",
         "注意\r\nUTF-8 で保存",
         u"テキストエディタ使用上の注意",
         {800, 600},
         u"注意\nUTF-8 で保存"_s},
        {"a byte-order mark is not shown",
         u"操作方法",
         {30, 20},
         "readme.txt",
         "\xEF\xBB\xBF操作",
         u"操作方法",
         {700, 600},
         u"操作"_s},
        {"bytes that are not UTF-8 show as replacement characters",
         u"操作方法",
         {30, 20},
         "readme.txt",
         "a\xFF\x81z",
         u"操作方法",
         {700, 600},
         u"a\uFFFD\uFFFDz"_s},
    };
    for (const auto& c : cases) {
      const TempDir dir;
      const fs::path conf = MakeConf(dir);
      WriteFile(conf, c.file, c.bytes);
      Recorder r;
      const std::unique_ptr<QWidget> menu = MakeMainMenu(EnvironmentFor(conf, r));
      CHECK_ROW(menu != nullptr, c.rule);
      menu->show();

      ButtonAt(menu.get(), ToQString(c.button), c.position)->click();
      const QList<QWidget*> windows = VisibleWindows();
      CHECK_ROW(windows.size() == 2, c.rule);
      QWidget* viewer = windows[0] == menu.get() ? windows[1] : windows[0];
      CHECK_ROW(viewer->windowTitle() == ToQString(c.title), c.rule);
      CHECK_ROW(viewer->pos() == QPoint(10, 10), c.rule);
      CHECK_ROW(viewer->size() == c.size, c.rule);
      const auto* view = viewer->findChild<QPlainTextEdit*>();
      CHECK_ROW(view != nullptr, c.rule);
      CHECK_ROW(view->isReadOnly(), c.rule);
      CHECK_ROW(view->toPlainText() == c.text, c.rule);
      CHECK_ROW(view->textCursor().position() == 0, c.rule);  // shown from its start
      CHECK_ROW(view->verticalScrollBar()->value() == 0, c.rule);
      viewer->close();
    }
  }

  void MissingHelpFileOpensNothing() {
    const TempDir dir;
    Recorder r;
    const std::unique_ptr<QWidget> menu = MakeMainMenu(EnvironmentFor(MakeConf(dir), r));
    QVERIFY(menu != nullptr);
    menu->show();
    ButtonAt(menu.get(), u"操作方法"_s, {30, 20})->click();
    ButtonAt(menu.get(), u"元データファイルの作成"_s, {194, 20})->click();
    QCOMPARE(VisibleWindows(), QList<QWidget*>{menu.get()});
    QCOMPARE(QApplication::topLevelWidgets().size(), 1);  // not even a hidden window
    QVERIFY(r.errors.empty());
  }

  // The chosen folder replaces the content of conf/dpath.hed: one line in UTF-8 (the
  // default encoding here), no line end; cancelling leaves it empty.
  void FolderChooserStoresTheChoice() {
    const struct {
      const char* rule;
      QString chosen;
      std::string stored;
    } cases[] = {
        {"a chosen folder", u"/home/利用者/暗号 フォルダー"_s, "/home/利用者/暗号 フォルダー"},
        {"cancelled", QString(), ""},
    };
    for (const auto& c : cases) {
      const TempDir dir;
      const fs::path conf = MakeConf(dir);
      WriteFile(conf, "dpath.hed", "/old/folder");
      Recorder r;
      r.folder = c.chosen;
      const std::unique_ptr<QWidget> menu = MakeMainMenu(EnvironmentFor(conf, r));
      CHECK_ROW(menu != nullptr, c.rule);
      ButtonAt(menu.get(), u"初期表示フォルダーの変更"_s, {420, 20})->click();
      CHECK_ROW(r.chooser_calls == 1, c.rule);
      CHECK_ROW(fs::is_regular_file(conf / "dpath.hed"), c.rule);
      CHECK_ROW(ReadFile(conf / "dpath.hed") == c.stored, c.rule);
      CHECK_ROW(r.errors.empty(), c.rule);
    }
  }

  void FolderThatCannotBeStoredIsReported() {
    const TempDir dir;
    const fs::path conf = MakeConf(dir);
    fs::create_directory(conf / "dpath.hed");  // nothing can replace a folder
    Recorder r;
    r.folder = u"/somewhere"_s;
    const std::unique_ptr<QWidget> menu = MakeMainMenu(EnvironmentFor(conf, r));
    QVERIFY(menu != nullptr);
    ButtonAt(menu.get(), u"初期表示フォルダーの変更"_s, {420, 20})->click();
    QCOMPARE(r.errors.size(), std::size_t{1});
    QCOMPARE(r.errors[0].first, u"Error"_s);
    QVERIFY(fs::is_directory(conf / "dpath.hed"));
  }

  // The start that creates the key file says, once the menu is shown, where that file is;
  // a later start, which reads it, does not.
  void FirstStartTellsWhereTheKeyFileIs() {
    const TempDir dir;
    const fs::path conf = dir.path() / "conf";
    fs::create_directory(conf);
    std::vector<fs::path> opened;
    SetFolderOpenerForTesting([&](const fs::path& folder) { opened.push_back(folder); });
    const auto notices = [] { return testing_support::WindowsTitled(u"鍵ファイル"_s); };
    {
      Recorder r;
      const std::unique_ptr<QWidget> menu = MakeMainMenu(EnvironmentFor(conf, r));
      QVERIFY(menu != nullptr);
      QTest::qWait(50);
      QVERIFY(notices().isEmpty());  // not before the menu is there
      menu->show();
      QVERIFY(QTest::qWaitFor([&] { return notices().size() == 1; }));
      QWidget* notice = notices().front();
      QStringList texts;
      for (const QLabel* label : notice->findChildren<QLabel*>()) {
        texts << label->text();
      }
      QCOMPARE(texts, (QStringList{
                          u"鍵ファイルを作成しました。"_s,
                          ToQString(fs::absolute(conf / "tt.hed")),
                          u"このパソコンで暗号化したファイルは、この鍵ファイルがないと復号化で"
                          u"きません。\n鍵ファイルのコピーを安全な場所に保管してください。"_s,
                      }));
      // The stamp itself is never shown.
      QVERIFY(!texts.join(u'\n').contains(
          QString::fromLatin1(kStamp.data(), static_cast<qsizetype>(kStamp.size()))));
      QStringList buttons;
      for (const QPushButton* button : notice->findChildren<QPushButton*>()) {
        buttons << button->text();
      }
      QCOMPARE(buttons, (QStringList{u"フォルダーを開く"_s, u"OK"_s}));

      notice->findChildren<QPushButton*>().at(0)->click();
      QCOMPARE(opened, std::vector<fs::path>{fs::absolute(conf)});
      notice->findChildren<QPushButton*>().at(1)->click();
      QVERIFY(QTest::qWaitFor([&] { return notices().isEmpty(); }));
    }
    {
      Recorder r;
      const std::unique_ptr<QWidget> menu = MakeMainMenu(EnvironmentFor(conf, r));
      QVERIFY(menu != nullptr);
      menu->show();
      QTest::qWait(100);
      QVERIFY(notices().isEmpty());
    }
    SetFolderOpenerForTesting({});
    QCOMPARE(ReadFile(conf / "tt.hed"), std::string(kStamp));
  }

  // Everything the user must answer opens above the tool windows kept on top, in the
  // program's Japanese: the exit question, the folder chooser, the error box and the
  // tools' file dialog.
  void DialogsOpenAboveTheToolWindows() {
    UseJapaneseQtTexts();  // as the program does at start
    const TempDir dir;
    const fs::path old = fs::current_path();
    fs::current_path(dir.path());  // the file dialog reads conf/dpath.hed from here
    SetFileChooser({});            // the real dialog
    QWidget* tool = OpenBatchEncryptTool({.tobisu = 9, .rtnum = 0}, {});  // kept on top
    QVERIFY(QTest::qWaitForWindowExposed(tool));
    const struct {
      const char* rule;
      std::function<void()> open;
      QString accept;  // the text of the button that answers it
    } cases[] = {
        {"exit question",
         [tool] { AskYesNoBox(tool, u"確認"_s, u"システムを終了してもよろしいですか？"_s); },
         u"はい(&Y)"_s},
        {"folder chooser", [tool] { ChooseFolderDialog(tool); }, u"選択(&C)"_s},
        {"error box", [] { ShowErrorBox(u"Error"_s, u"保存できません。"_s); }, u"OK"_s},
        {"file dialog", [] { m18emain(std::string(kStamp), "conf"); }, u"開く(&O)"_s},
    };
    for (const auto& c : cases) {
      bool on_top = false;
      QStringList buttons;
      QTimer poll;  // the dialog runs its own event loop; look at it from there
      QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) {
          return;
        }
        on_top = dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        for (const QPushButton* b : dialog->findChildren<QPushButton*>()) {
          if (b->isVisible()) {
            buttons << b->text();
          }
        }
        poll.stop();
        dialog->reject();
      });
      poll.start(20);
      c.open();
      CHECK_ROW(on_top, c.rule);
      CHECK_ROW(buttons.contains(c.accept), c.rule);
    }
    SetFileChooser({});
    fs::current_path(old);
  }

  // A key stamp that cannot be used shows one error box, builds no menu and leaves the key
  // file as it was.
  void KeyStampErrorsEndTheProgram() {
    enum class Setup { kNoConf, kCannotWrite, kKeyIsFolder, kDamaged, kEmpty };
    const QString unreadable =
        u"鍵ファイル(conf/tt.hed)を読み込めません。ファイルを確認してください。"_s;
    const struct {
      const char* rule;
      Setup setup;
      QString message;
    } cases[] = {
        {"no conf folder", Setup::kNoConf,
         u"confフォルダーが見つかりません。プログラムのフォルダーから起動してください。"_s},
        {"key file cannot be written", Setup::kCannotWrite,
         u"鍵ファイル(conf/tt.hed)を作成できません。"_s},
        {"key file cannot be read", Setup::kKeyIsFolder, unreadable},
        {"key file damaged", Setup::kDamaged, unreadable},
        {"key file empty", Setup::kEmpty, unreadable},
    };
    for (const auto& c : cases) {
      const TempDir dir;
      const fs::path conf = dir.path() / "conf";
      if (c.setup != Setup::kNoConf) {
        fs::create_directory(conf);
      }
      switch (c.setup) {
        case Setup::kNoConf:
        case Setup::kCannotWrite:
          break;
        case Setup::kKeyIsFolder:
          fs::create_directory(conf / "tt.hed");
          break;
        case Setup::kDamaged:
          WriteFile(conf, "tt.hed", "2024010203\n");
          break;
        case Setup::kEmpty:
          WriteFile(conf, "tt.hed", "");
          break;
      }
      const std::string before =
          fs::is_regular_file(conf / "tt.hed") ? ReadFile(conf / "tt.hed") : std::string();
      if (c.setup == Setup::kCannotWrite) {
        core::SetWriteBlockForTesting([](std::size_t) { return false; });  // a full disk
      }
      Recorder r;
      const std::unique_ptr<QWidget> menu = MakeMainMenu(EnvironmentFor(conf, r));
      core::SetWriteBlockForTesting(nullptr);

      CHECK_ROW(menu == nullptr, c.rule);
      CHECK_ROW(r.errors.size() == 1, c.rule);
      CHECK_ROW(r.errors[0].first == u"Error"_s, c.rule);
      CHECK_ROW(r.errors[0].second == c.message, c.rule);
      CHECK_ROW(VisibleWindows().isEmpty(), c.rule);
      switch (c.setup) {
        case Setup::kNoConf:
          CHECK_ROW(!fs::exists(conf), c.rule);  // the program never makes conf/
          break;
        case Setup::kCannotWrite:
          CHECK_ROW(testing_support::FileNames(conf).empty(), c.rule);
          break;
        case Setup::kKeyIsFolder:
          CHECK_ROW(fs::is_directory(conf / "tt.hed"), c.rule);
          break;
        case Setup::kDamaged:
        case Setup::kEmpty:
          CHECK_ROW(fs::is_regular_file(conf / "tt.hed"), c.rule);
          CHECK_ROW(ReadFile(conf / "tt.hed") == before, c.rule);
          break;
      }
    }
  }
};

}  // namespace qevra::ui

QTEST_MAIN(qevra::ui::MainMenuTest)
#include "main_menu_test.moc"
