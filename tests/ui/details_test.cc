// tests/ui/details_test.cc
//
// The batch tools' "詳細" list: its lines for every way a file can end, and the list
// window as the result screen opens it, with the folder its button asks to open.
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "jobs/encrypt_job.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/screen_text.h"
#include "ui/details_window.h"
#include "ui/file_tool.h"
#include "ui/open_folder.h"
#include "ui/qt_text.h"

using namespace Qt::Literals::StringLiterals;
namespace fs = std::filesystem;
using qevra::formats::Outcome;
using qevra::jobs::FileReport;
using qevra::jobs::FileState;
using qevra::testing_support::FileNames;
using qevra::testing_support::TempDir;
using qevra::testing_support::WindowsTitled;
using qevra::testing_support::WriteFile;

namespace {

// The cipher parameters every tool in this file is opened with; the decryption test also encrypts
// with them, so that its an_ file is read with the same key it was written with.
constexpr qevra::core::CipherParams kCipher = {.tobisu = 21, .rtnum = 404};

// Returns the first button with exactly `text` that has not been hidden itself; a hidden parent
// does not count. Returns nullptr when there is none. Callers click the result without checking,
// so the button must already be on screen.
QPushButton* Button(QWidget* window, const QString& text) {
  for (auto* button : window->findChildren<QPushButton*>()) {
    if (button->text() == text && !button->isHidden()) {
      return button;
    }
  }
  return nullptr;
}

// Runs a batch tool window to its result and opens its list; the list window.
QWidget* RunAndOpenDetails(QWidget* tool, const QString& run_text) {
  // Waits up to 20 seconds for the "終了" button that the result screen shows, then opens "詳細".
  // Returns nullptr on a timeout, and also when zero or several windows carry that title, so a
  // duplicated list fails the caller's null check.
  Button(tool, run_text)->click();
  if (!QTest::qWaitFor([&] { return Button(tool, u"終了"_s) != nullptr; }, 20000)) {
    return nullptr;
  }
  Button(tool, u"詳細"_s)->click();
  const QList<QWidget*> lists = WindowsTitled(u"詳細"_s);
  return lists.size() == 1 ? lists.front() : nullptr;
}

QStringList ListLines(QWidget* list) {
  // The expected lists have no empty last element, so splitting on '\n' means the list's text must
  // not end with a newline.
  return list->findChild<QPlainTextEdit*>()->toPlainText().split(u'\n');
}

// The one file in `dir` whose name starts with `prefix`, as a full path.
QString OnlyFile(const fs::path& dir, const std::string& prefix) {
  // Stays empty when no name matches and becomes "(several)" on a second match. Either way the
  // expected line no longer matches the real one. rfind(prefix, 0) == 0 is a starts-with test:
  // "an_a_2024..." matches "an_a_", but "an_b_..." does not.
  QString found;
  for (const std::string& name : FileNames(dir)) {
    if (name.rfind(prefix, 0) == 0) {
      found = found.isEmpty() ? qevra::ui::ToQString(dir / fs::u8path(name)) : u"(several)"_s;
    }
  }
  return found;
}

// Records the folders asked of the file manager while it lives.
struct OpenedFolders {
  // While the object lives, a folder request is appended to `folders` instead of reaching a file
  // manager. The destructor puts back an empty opener. Copies are deleted because the lambda
  // captures `this`, and a copy would leave the hook writing into the original.
  OpenedFolders() {
    qevra::ui::SetFolderOpenerForTesting([this](const fs::path& f) { folders.push_back(f); });
  }
  ~OpenedFolders() { qevra::ui::SetFolderOpenerForTesting({}); }
  OpenedFolders(const OpenedFolders&) = delete;
  OpenedFolders& operator=(const OpenedFolders&) = delete;
  std::vector<fs::path> folders;
};

}  // namespace

class DetailsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Runs after each test so that no window from one test is found by title in the next.
  void cleanup() { QVERIFY(qevra::testing_support::CloseAllWindows()); }

  // Every way a file can end, in the words of the single-file tool.
  void LinesOfAMixedBatch() {
    // The folder is never created, because DetailLines only formats reports. The expected lines
    // show the source by file name only and its outputs as full paths, joined by ", " after " → ".
    // Setting `unencrypted` to 12 adds the parenthesised count.
    const fs::path dir = "/data/送付";
    const std::vector<FileReport> reports = {
        {.path = dir / "done.docx",
         .state = FileState::kRan,
         .outcome = Outcome::kDone,
         .outputs = {dir / "an_done_2024-01-02_03-04-05.docx",
                     dir / "ge_done_2024-01-02_03-04-05.docx"}},
        {.path = dir / "sheet.xlsx",
         .state = FileState::kRan,
         .outcome = Outcome::kDone,
         .outputs = {dir / "an_sheet_2024-01-02_03-04-05.xlsx",
                     dir / "ge_sheet_2024-01-02_03-04-05.xlsx"},
         .unencrypted = 12},
        {.path = dir / "none.xlsx", .state = FileState::kRan, .outcome = Outcome::kNoTextCells},
        {.path = dir / "old.xlsx",
         .state = FileState::kRan,
         .outcome = Outcome::kPasswordOrOldFormat},
        {.path = dir / "wide.xlsx", .state = FileState::kRan, .outcome = Outcome::kCellTooLong},
        {.path = dir / "long.txt",
         .state = FileState::kRan,
         .outcome = Outcome::kTooManyCharacters},
        {.path = dir / "sjis.csv", .state = FileState::kRan, .outcome = Outcome::kUnreadableText},
        {.path = dir / "broken.docx", .state = FileState::kRan, .outcome = Outcome::kWordReadError},
        {.path = dir / "empty.txt", .state = FileState::kRan, .outcome = Outcome::kEmptyText},
        {.path = dir / "copy.txt",
         .state = FileState::kRan,
         .outcome = Outcome::kOtherFailure,
         .outputs = {dir / "an_copy_2024-01-02_03-04-06.txt"}},
        {.path = dir / "an_other_2024-01-02_03-04-05.txt",
         .state = FileState::kRan,
         .outcome = Outcome::kWrongKey},
        {.path = dir / "an_gone_2024-01-02_03-04-05.csv",
         .state = FileState::kRan,
         .outcome = Outcome::kReadError},
        {.path = dir / "plain.txt", .state = FileState::kNotAnFile},
        {.path = dir / "in_hand.txt", .state = FileState::kRan, .outcome = Outcome::kStopped},
        {.path = dir / "later.txt", .state = FileState::kNotRun},
    };
    // One line for each report, in the reports' order. This holds even for kNotRun and kNotAnFile,
    // which carry no outcome.
    QCOMPARE(
        qevra::ui::DetailLines(reports),
        (QStringList{
            u"done.docx：正常終了 → /data/送付/an_done_2024-01-02_03-04-05.docx, "
            u"/data/送付/ge_done_2024-01-02_03-04-05.docx"_s,
            u"sheet.xlsx：正常終了(数値・日付・数式 12 個は暗号化されていません) → "
            u"/data/送付/an_sheet_2024-01-02_03-04-05.xlsx, "
            u"/data/送付/ge_sheet_2024-01-02_03-04-05.xlsx"_s,
            u"none.xlsx：暗号化できる文字のセルがありません"_s,
            u"old.xlsx：パスワード付きのファイルか古い形式のファイルです"_s,
            u"wide.xlsx：1つのセルの文字が多すぎます"_s,
            u"long.txt：文字数エラー"_s,
            u"sjis.csv：文字コードが正しくありません"_s,
            u"broken.docx：ファイル読み込みError"_s,
            u"empty.txt：文字が入力されていません"_s,
            u"copy.txt：予期せぬエラーが発生しました → /data/送付/an_copy_2024-01-02_03-04-06.txt"_s,
            u"an_other_2024-01-02_03-04-05.txt：鍵が一致しないか、ファイルが壊れています"_s,
            u"an_gone_2024-01-02_03-04-05.csv：ファイル読み込みError"_s,
            u"plain.txt：anファイルではありません"_s,
            u"in_hand.txt：中断されました"_s,
            u"later.txt：未実行"_s,
        }));
  }

  void TheBatchEncryptionResultListsEveryFileAndItsOutputs() {
    const TempDir dir;
    OpenedFolders opened;
    // A 2001-character text and a CSV holding the byte shown are expected to fail as the second
    // and third lines say. The two good files around them are still encrypted, each with an an_
    // and a ge_ output.
    QWidget* tool = qevra::ui::OpenBatchEncryptTool(
        kCipher, {WriteFile(dir, "a.txt", "a"), WriteFile(dir, "long.txt", std::string(2001, 'x')),
                  WriteFile(dir, "bad.csv", "\x81 "), WriteFile(dir, "b.csv", "b")});
    // Held in a QPointer so that the later isNull checks can see whether the list was really
    // deleted.
    QPointer<QWidget> list = RunAndOpenDetails(tool, u"暗号化実行"_s);
    QVERIFY(list != nullptr);
    QCOMPARE(
        ListLines(list),
        (QStringList{
            u"a.txt：正常終了 → "_s + OnlyFile(dir, "an_a_") + u", "_s + OnlyFile(dir, "ge_a_"),
            u"long.txt：文字数エラー"_s,
            u"bad.csv：文字コードが正しくありません"_s,
            u"b.csv：正常終了 → "_s + OnlyFile(dir, "an_b_") + u", "_s + OnlyFile(dir, "ge_b_"),
        }));

    // Read-only but selectable, so that it can be copied; resizable; not under the tool
    // window, which stays on top.
    const auto* view = list->findChild<QPlainTextEdit*>();
    QVERIFY(view->isReadOnly());
    QVERIFY(view->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    QVERIFY(view->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
    // A minimum size different from the maximum means the window can be resized.
    QVERIFY(list->minimumSize() != list->maximumSize());
    QVERIFY(!list->frameGeometry().intersects(tool->frameGeometry()));
    QCOMPARE(tool->size(), QSize(300, 150));

    // Pressed again, it brings the same list to the front.
    Button(tool, u"詳細"_s)->click();
    // Pressing "詳細" a second time must reuse the open list, not add a second window with that
    // title.
    QCOMPARE(WindowsTitled(u"詳細"_s).size(), 1);

    Button(list, u"フォルダーを開く"_s)->click();
    // All inputs share one folder, so the button opens it directly with no menu, and exactly that
    // path is recorded.
    QCOMPARE(opened.folders, std::vector<fs::path>{dir.path()});

    // The list outlives the tool window; Escape closes it.
    tool->close();
    // Flushes deleteLater calls, so a list that was deleted along with the tool would already be
    // null here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!list.isNull());
    list->activateWindow();
    // Escape is sent to the focus widget, so the list must be active first or the key would land
    // elsewhere.
    QVERIFY(QTest::qWaitForWindowActive(list));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(list.isNull());
  }

  void TheBatchDecryptionResultListsEveryFile() {
    const TempDir dir;
    const fs::path plain = WriteFile(dir, "plain.txt", "p");
    // Uses a fixed run stamp, so the name of the an_ file is known in advance. The ge_ companion
    // is removed, leaving plain.txt and its an_ file as the only inputs that come from this
    // encryption.
    QVERIFY(qevra::jobs::EncryptFile(plain, {.cipher = kCipher,
                                             .run_stamp = "2023-12-31_23-59-59",
                                             .variant = qevra::jobs::Variant::kBatch})
                .outcome == Outcome::kDone);
    fs::remove(dir.path() / "ge_plain_2023-12-31_23-59-59.txt");
    // Named like an an_ file, so it passes the name check but fails when read. plain.txt, by
    // contrast, is refused by its name.
    const fs::path junk = WriteFile(dir, "an_x_2024-01-02_03-04-05.docx", "junk");
    QWidget* tool = qevra::ui::OpenBatchDecryptTool(
        kCipher, {plain, dir.path() / "an_plain_2023-12-31_23-59-59.txt", junk});
    QWidget* list = RunAndOpenDetails(tool, u"復号化実行"_s);
    QVERIFY(list != nullptr);
    QCOMPARE(ListLines(list),
             (QStringList{
                 u"plain.txt：anファイルではありません"_s,
                 u"an_plain_2023-12-31_23-59-59.txt：正常終了 → "_s + OnlyFile(dir, "fu_plain_"),
                 u"an_x_2024-01-02_03-04-05.docx：ファイル読み込みError"_s,
             }));
  }

  // Files from two folders: the button offers both, in the order of the files.
  void FilesFromSeveralFoldersOfferEachFolder() {
    // The files come from folders in the order second, first, second. The menu lists each folder
    // once, in the order it first appears. Triggering entry 1 therefore records `first` alone.
    const TempDir first;
    const TempDir second;
    OpenedFolders opened;
    QWidget* tool = qevra::ui::OpenBatchEncryptTool(
        kCipher, {WriteFile(second, "a.txt", "a"), WriteFile(first, "b.txt", "b"),
                  WriteFile(second, "c.txt", "c")});
    QWidget* list = RunAndOpenDetails(tool, u"暗号化実行"_s);
    QVERIFY(list != nullptr);
    // With more than one folder, the button carries a menu instead of opening a folder directly.
    const QMenu* menu = Button(list, u"フォルダーを開く"_s)->menu();
    QVERIFY(menu != nullptr);
    QStringList offered;
    for (QAction* action : menu->actions()) {
      offered << action->text();
    }
    QCOMPARE(offered, (QStringList{qevra::ui::ToQString(second.path()),
                                   qevra::ui::ToQString(first.path())}));
    menu->actions().at(1)->trigger();
    QCOMPARE(opened.folders, std::vector<fs::path>{first.path()});
  }
};

QTEST_MAIN(DetailsTest)
#include "details_test.moc"
