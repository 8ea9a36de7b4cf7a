// tests/ui/drop_target_test.cc
//
// Files dropped onto the main menu. The drag events go to the menu's window as the
// platform sends them, so Qt itself finds the widget under the pointer (a panel, a button
// on it, the grey background) and delivers the drag to the widget that takes it.
#include "ui/drop_target.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include "core/cipher_params.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/screen_text.h"
#include "ui/background.h"
#include "ui/main_menu.h"
#include "ui/qt_text.h"
#include "ui/widgets.h"

namespace qevra::ui {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing_support::ScreenText;
using testing_support::TempDir;
using testing_support::WindowsTitled;
using testing_support::WriteFile;
namespace fs = std::filesystem;

constexpr std::string_view kStamp = "20240102030405";

enum class Opened { kNothing, kEncryption, kDecryption };

// What the menu opened on dropped files.
struct Recorder {
  Opened tool = Opened::kNothing;
  int calls = 0;
  core::CipherParams cipher;
  std::vector<fs::path> files;
};

// A menu in `dir` (with a key file) whose tools only record what they were given; the
// tools on dropped files are the real ones when `recorder` is null.
std::unique_ptr<QWidget> MakeMenu(const fs::path& dir, Recorder* recorder) {
  const fs::path conf = dir / "conf";
  fs::create_directory(conf);
  WriteFile(conf, "tt.hed", kStamp);
  MenuEnvironment env;
  env.conf_dir = conf;
  env.ask_yes_no = [](QWidget*, const QString&, const QString&) { return false; };
  const auto nothing = [](const std::string&, const fs::path&) -> QWidget* { return nullptr; };
  env.single_file_encrypt = nothing;
  env.batch_encrypt = nothing;
  env.batch_decrypt = nothing;
  env.text_entry = nothing;
  if (recorder != nullptr) {
    const auto record = [recorder](Opened tool) {
      return [recorder, tool](const core::CipherParams& cipher, std::vector<fs::path> files) {
        recorder->tool = tool;
        ++recorder->calls;
        recorder->cipher = cipher;
        recorder->files = std::move(files);
        return static_cast<QWidget*>(nullptr);
      };
    };
    env.encrypt_dropped = record(Opened::kEncryption);
    env.decrypt_dropped = record(Opened::kDecryption);
  }
  std::unique_ptr<QWidget> menu = MakeMainMenu(env);
  if (menu != nullptr) {
    menu->show();
  }
  return menu;
}

// How the menu answered each step of one drag.
struct DragAnswers {
  bool enter = false;
  bool move = false;
  bool drop = false;
  Qt::DropAction drop_action = Qt::IgnoreAction;
};

// Drags `urls` onto `point` of `menu` and drops them there: enter, move, drop, as the
// platform reports a drag to the window. Holding Shift (`keys`) asks for a move.
DragAnswers DragAndDrop(QWidget* menu, QPoint point, const QList<QUrl>& urls,
                        Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction,
                        Qt::KeyboardModifiers keys = Qt::NoModifier) {
  QMimeData data;
  data.setUrls(urls);
  QWindow* window = menu->windowHandle();
  DragAnswers answers;
  QDragEnterEvent enter(point, actions, &data, Qt::LeftButton, keys);
  QCoreApplication::sendEvent(window, &enter);
  answers.enter = enter.isAccepted();
  QDragMoveEvent move(point, actions, &data, Qt::LeftButton, keys);
  QCoreApplication::sendEvent(window, &move);
  answers.move = move.isAccepted();
  QDropEvent drop(point, actions, &data, Qt::LeftButton, keys);
  QCoreApplication::sendEvent(window, &drop);
  answers.drop = drop.isAccepted();
  answers.drop_action = drop.dropAction();
  return answers;
}

// Lets queued work run: a drop's tool opens from the event loop, after the drop.
void RunQueued() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
}

QWidget* LabelWithText(QWidget* menu, const QString& text) {
  for (QLabel* label : menu->findChildren<QLabel*>()) {
    if (label->text() == text) {
      return label;
    }
  }
  return nullptr;
}

QWidget* ButtonAt(QWidget* menu, const QString& text, QPoint position) {
  for (QPushButton* button : menu->findChildren<QPushButton*>()) {
    if (button->text() == text && button->pos() == position) {
      return button;
    }
  }
  return nullptr;
}

QPoint Middle(const QWidget* widget) {
  return widget->geometry().center();
}

QUrl FileUrl(const fs::path& path) {
  return QUrl::fromLocalFile(ToQString(path));
}

}  // namespace

class DropTargetTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { UseJapaneseDefaultFont(); }

  void cleanup() { QVERIFY(qevra::testing_support::CloseAllWindows()); }

  // Where a drop lands decides the tool: each panel, and each button standing on one,
  // opens that panel's batch tool; the rest of the menu takes nothing.
  void OpensThePanelsToolWhereverOnThePanel() {
    const TempDir dir;
    const fs::path a = WriteFile(dir, "a.txt", "a");
    const fs::path b = WriteFile(dir, "b.csv", "b");
    Recorder probe;
    const std::unique_ptr<QWidget> menu = MakeMenu(dir, &probe);
    QVERIFY(menu != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(menu.get()));

    QWidget* encryption = LabelWithText(menu.get(), u"暗号化"_s);
    QWidget* decryption = LabelWithText(menu.get(), u"復号化"_s);
    QVERIFY(encryption != nullptr && decryption != nullptr);
    const QRect enc = encryption->geometry();
    const QRect dec = decryption->geometry();
    QVERIFY(enc.right() < dec.left());

    const struct {
      const char* rule;
      QPoint point;
      QWidget* under;  // the widget Qt finds under the pointer
      Opened want;
    } cases[] = {
        {"encryption panel itself", enc.topLeft() + QPoint(5, 40), encryption, Opened::kEncryption},
        {"encryption panel, bottom-right corner", enc.bottomRight(), encryption,
         Opened::kEncryption},
        {"batch button on the encryption panel",
         Middle(ButtonAt(menu.get(), u"ファイルを選ぶ"_s, {60, 140})),
         ButtonAt(menu.get(), u"ファイルを選ぶ"_s, {60, 140}), Opened::kEncryption},
        {"single-file button on the encryption panel",
         Middle(ButtonAt(menu.get(), u"エラー内容を確認\n(1つのファイルを選ぶ)"_s, {60, 240})),
         ButtonAt(menu.get(), u"エラー内容を確認\n(1つのファイルを選ぶ)"_s, {60, 240}),
         Opened::kEncryption},
        {"text-entry button on the encryption panel",
         Middle(ButtonAt(menu.get(), u"キーボードから入力"_s, {60, 340})),
         ButtonAt(menu.get(), u"キーボードから入力"_s, {60, 340}), Opened::kEncryption},
        {"decryption panel itself", dec.topLeft() + QPoint(5, 40), decryption, Opened::kDecryption},
        {"button on the decryption panel",
         Middle(ButtonAt(menu.get(), u"ファイルを選ぶ"_s, {390, 160})),
         ButtonAt(menu.get(), u"ファイルを選ぶ"_s, {390, 160}), Opened::kDecryption},
        {"between the panels",
         {(enc.right() + dec.left()) / 2, dec.center().y()},
         menu.get(),
         Opened::kNothing},
        {"just below the decryption panel", dec.bottomLeft() + QPoint(10, 1), menu.get(),
         Opened::kNothing},
        {"just right of the encryption panel", enc.topRight() + QPoint(1, 50), menu.get(),
         Opened::kNothing},
        {"top row button", Middle(ButtonAt(menu.get(), u"操作方法"_s, {30, 20})),
         ButtonAt(menu.get(), u"操作方法"_s, {30, 20}), Opened::kNothing},
        {"exit button", Middle(ButtonAt(menu.get(), u"終了"_s, {600, 400})),
         ButtonAt(menu.get(), u"終了"_s, {600, 400}), Opened::kNothing},
        {"list of file kinds", Middle(LabelWithText(menu.get(), u"・CSVファイル(.csv)"_s)),
         LabelWithText(menu.get(), u"・CSVファイル(.csv)"_s), Opened::kNothing},
    };
    const core::CipherParams want_cipher = *core::DeriveCipherParams(kStamp);
    for (const auto& c : cases) {
      probe = {};
      CHECK_ROW(c.under != nullptr, c.rule);
      const QWidget* under = menu->childAt(c.point);
      CHECK_ROW((under == nullptr ? menu.get() : under) == c.under, c.rule);

      const DragAnswers answers = DragAndDrop(menu.get(), c.point, {FileUrl(a), FileUrl(b)});
      const bool takes = c.want != Opened::kNothing;
      CHECK_ROW(answers.enter, c.rule);  // a drag of local files is let in anywhere
      CHECK_ROW(answers.move == takes, c.rule);
      CHECK_ROW(answers.drop == takes, c.rule);
      if (takes) {
        CHECK_ROW(QTest::qWaitFor([&] { return probe.calls > 0; }), c.rule);
      } else {
        RunQueued();
      }
      CHECK_ROW(probe.tool == c.want, c.rule);
      CHECK_ROW(probe.calls == (takes ? 1 : 0), c.rule);
      if (takes) {
        CHECK_ROW(probe.files == (std::vector<fs::path>{a, b}), c.rule);  // in the drop's order
        CHECK_ROW(probe.cipher.tobisu == want_cipher.tobisu, c.rule);
        CHECK_ROW(probe.cipher.rtnum == want_cipher.rtnum, c.rule);
      }
    }
  }

  // Only local files count: a drop of nothing else is refused, a mixed one keeps them.
  void TakesOnlyLocalFiles() {
    const TempDir dir;
    const fs::path file = WriteFile(dir, "報告 書.txt", "a");
    const fs::path folder = dir.path() / "フォルダー";
    fs::create_directory(folder);
    Recorder probe;
    const std::unique_ptr<QWidget> menu = MakeMenu(dir, &probe);
    QVERIFY(menu != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(menu.get()));
    const QPoint on_panel = Middle(ButtonAt(menu.get(), u"ファイルを選ぶ"_s, {390, 160}));
    const QUrl web(u"http://example.com/a.txt"_s);

    const struct {
      const char* rule;
      QList<QUrl> urls;
      Qt::DropActions actions;
      Qt::KeyboardModifiers keys;
      std::vector<fs::path> want;  // none: the drop is refused and nothing opens
    } cases[] = {
        {"a folder only", {FileUrl(folder)}, Qt::CopyAction, Qt::NoModifier, {}},
        {"a web address only", {web}, Qt::CopyAction, Qt::NoModifier, {}},
        {"a file that is not there",
         {FileUrl(dir.path() / "gone.txt")},
         Qt::CopyAction,
         Qt::NoModifier,
         {}},
        {"no URLs at all", {}, Qt::CopyAction, Qt::NoModifier, {}},
        {"file, folder and web address",
         {FileUrl(folder), FileUrl(file), web},
         Qt::CopyAction,
         Qt::NoModifier,
         {file}},
        {"a move that cannot be a copy", {FileUrl(file)}, Qt::MoveAction, Qt::NoModifier, {}},
        {"Shift asks for a move, a copy is possible",
         {FileUrl(file)},
         Qt::CopyAction | Qt::MoveAction,
         Qt::ShiftModifier,
         {file}},
        {"the same file twice",
         {FileUrl(file), FileUrl(file)},
         Qt::CopyAction,
         Qt::NoModifier,
         {file, file}},
    };
    for (const auto& c : cases) {
      probe = {};
      const DragAnswers answers = DragAndDrop(menu.get(), on_panel, c.urls, c.actions, c.keys);
      const bool takes = !c.want.empty();
      CHECK_ROW(answers.enter == takes, c.rule);
      CHECK_ROW(answers.drop == takes, c.rule);
      if (takes) {
        CHECK_ROW(answers.drop_action == Qt::CopyAction, c.rule);  // the source keeps its file
        CHECK_ROW(QTest::qWaitFor([&] { return probe.calls > 0; }), c.rule);
      } else {
        RunQueued();
      }
      CHECK_ROW(probe.calls == (takes ? 1 : 0), c.rule);
      CHECK_ROW(probe.files == c.want, c.rule);
      CHECK_ROW(probe.tool == (takes ? Opened::kDecryption : Opened::kNothing), c.rule);
    }
  }

  // The pointer may move off a panel before the drop: what counts is where it is let go.
  void DecidesAtEachPosition() {
    const TempDir dir;
    const fs::path file = WriteFile(dir, "a.txt", "a");
    Recorder probe;
    const std::unique_ptr<QWidget> menu = MakeMenu(dir, &probe);
    QVERIFY(menu != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(menu.get()));
    const QPoint on_panel = Middle(LabelWithText(menu.get(), u"復号化"_s));
    const QPoint off_panel = Middle(LabelWithText(menu.get(), u"・CSVファイル(.csv)"_s));

    QMimeData data;
    data.setUrls({FileUrl(file)});
    QWindow* window = menu->windowHandle();
    QDragEnterEvent enter(on_panel, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent away(off_panel, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &away);
    QVERIFY(!away.isAccepted());
    QDropEvent drop(off_panel, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    QVERIFY(!drop.isAccepted());
    RunQueued();
    QCOMPARE(probe.calls, 0);
  }

  // A drag from another program enters across the window's edge, over the grey border,
  // and only then reaches a panel. Qt passes no move and no drop to a window that
  // refused the enter, so the enter of a drag of local files is taken wherever it is, and
  // each position after it is answered on its own.
  void TakesADragThatEntersOverTheBorder() {
    const TempDir dir;
    const fs::path file = WriteFile(dir, "a.txt", "a");
    const fs::path folder = dir.path() / "d";
    fs::create_directory(folder);
    Recorder probe;
    const std::unique_ptr<QWidget> menu = MakeMenu(dir, &probe);
    QVERIFY(menu != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(menu.get()));
    const QPoint on_encryption = Middle(LabelWithText(menu.get(), u"暗号化"_s));
    const QPoint on_decryption = Middle(ButtonAt(menu.get(), u"ファイルを選ぶ"_s, {390, 160}));
    const int right = menu->width() - 1;
    const int bottom = menu->height() - 1;

    const struct {
      const char* rule;
      QPoint edge;   // where the drag enters
      QPoint panel;  // where it goes next, and is dropped unless `drop_on_edge`
      QList<QUrl> urls;
      bool drop_on_edge;
      Opened want;
    } cases[] = {
        {"left edge, onto the encryption panel",
         {0, 250},
         on_encryption,
         {FileUrl(file)},
         false,
         Opened::kEncryption},
        {"top edge, onto the encryption panel",
         {100, 0},
         on_encryption,
         {FileUrl(file)},
         false,
         Opened::kEncryption},
        {"right edge, onto the decryption panel",
         {right, 200},
         on_decryption,
         {FileUrl(file)},
         false,
         Opened::kDecryption},
        {"bottom edge, onto the decryption panel",
         {450, bottom},
         on_decryption,
         {FileUrl(file)},
         false,
         Opened::kDecryption},
        {"over a panel and back to the edge for the drop",
         {0, 250},
         on_encryption,
         {FileUrl(file)},
         true,
         Opened::kNothing},
        {"a folder only", {0, 250}, on_encryption, {FileUrl(folder)}, false, Opened::kNothing},
    };
    for (const auto& c : cases) {
      probe = {};
      CHECK_ROW(menu->childAt(c.edge) == nullptr, c.rule);  // the grey background itself
      QMimeData data;
      data.setUrls(c.urls);
      QWindow* window = menu->windowHandle();
      const bool files = !LocalFiles(c.urls).empty();  // what the enter is taken for
      QDragEnterEvent enter(c.edge, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(window, &enter);
      CHECK_ROW(enter.isAccepted() == files, c.rule);
      QDragMoveEvent on_edge(c.edge, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(window, &on_edge);
      CHECK_ROW(!on_edge.isAccepted(), c.rule);
      QDragMoveEvent on_panel(c.panel, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(window, &on_panel);
      CHECK_ROW(on_panel.isAccepted() == files, c.rule);
      const QPoint drop_at = c.drop_on_edge ? c.edge : c.panel;
      if (c.drop_on_edge) {
        QDragMoveEvent back(drop_at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &back);
        CHECK_ROW(!back.isAccepted(), c.rule);
      }
      QDropEvent drop(drop_at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(window, &drop);
      const bool takes = c.want != Opened::kNothing;
      CHECK_ROW(drop.isAccepted() == takes, c.rule);
      if (takes) {
        CHECK_ROW(drop.dropAction() == Qt::CopyAction, c.rule);
        CHECK_ROW(QTest::qWaitFor([&] { return probe.calls > 0; }), c.rule);
      } else {
        RunQueued();
      }
      CHECK_ROW(probe.calls == (takes ? 1 : 0), c.rule);
      CHECK_ROW(probe.tool == c.want, c.rule);
      if (takes) {
        CHECK_ROW(probe.files == (std::vector<fs::path>{file}), c.rule);
      }
    }
  }

  // The real tool opens on the dropped files, with the screen of two chosen files.
  void OpensTheBatchEncryptionToolOnDroppedFiles() {
    const TempDir dir;
    const fs::path a = WriteFile(dir, "a.txt", "a");
    const fs::path b = WriteFile(dir, "b.txt", "b");
    const std::unique_ptr<QWidget> menu = MakeMenu(dir, nullptr);
    QVERIFY(menu != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(menu.get()));
    const QPoint on_button = Middle(ButtonAt(menu.get(), u"ファイルを選ぶ"_s, {60, 140}));

    QVERIFY(DragAndDrop(menu.get(), on_button, {FileUrl(a), FileUrl(b)}).drop);
    QVERIFY(QTest::qWaitFor([] { return !WindowsTitled(u"暗号化"_s).isEmpty(); }));
    const QList<QWidget*> tools = WindowsTitled(u"暗号化"_s);
    QCOMPARE(tools.size(), 1);
    QCOMPARE(ScreenText(tools.front()),
             QStringList({u"\n"_s, u"選択された2ファイルを暗号化します"_s, u"[暗号化実行]"_s}));
    QVERIFY(WindowsTitled(u"復号化"_s).isEmpty());
  }

  void LocalFilesKeepsRegularFilesAndLinksToThem() {
    const TempDir dir;
    const fs::path file = WriteFile(dir, "a.txt", "a");
    const fs::path folder = dir.path() / "d";
    fs::create_directory(folder);
    const fs::path file_link = dir.path() / "link.txt";
    fs::create_symlink(file, file_link);
    const fs::path folder_link = dir.path() / "link_d";
    fs::create_directory_symlink(folder, folder_link);
    const QList<QUrl> urls = {FileUrl(folder_link), FileUrl(file_link), QUrl(u"ftp://host/a.txt"_s),
                              FileUrl(file)};
    QCOMPARE(LocalFiles(urls), (std::vector<fs::path>{file_link, file}));
  }
};

}  // namespace qevra::ui

QTEST_MAIN(qevra::ui::DropTargetTest)
#include "drop_target_test.moc"
