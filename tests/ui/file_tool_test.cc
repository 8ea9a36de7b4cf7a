// tests/ui/file_tool_test.cc
//
// The three file tools, driven as a person would: files chosen, the run button pressed,
// the result read off the window.
#include "ui/file_tool.h"

#include <QAccessible>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "jobs/encrypt_job.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/screen_text.h"
#include "ui/background.h"
#include "ui/qt_text.h"
#include "ui/tools.h"

using namespace Qt::Literals::StringLiterals;
namespace fs = std::filesystem;
using qevra::testing_support::FileNames;
using qevra::testing_support::ScreenText;
using qevra::testing_support::TempDir;
using qevra::testing_support::WindowsTitled;
using qevra::testing_support::WriteFile;

Q_DECLARE_METATYPE(std::vector<fs::path>)

namespace {

constexpr qevra::core::CipherParams kCipher = {.tobisu = 17, .rtnum = 250};
enum class Tool { kSingle, kBatchEncrypt, kBatchDecrypt };

QWidget* Open(Tool tool, const std::vector<fs::path>& paths) {
  switch (tool) {
    case Tool::kSingle:
      // The single-file tool takes one path: the first one given, or an empty path when none is,
      // which the opening screens show as the cancelled screen; the fixed string is its run stamp.
      return qevra::ui::OpenSingleEncryptTool(kCipher, paths.empty() ? fs::path() : paths.front(),
                                              "2024-01-02_03-04-05");
    case Tool::kBatchEncrypt:
      return qevra::ui::OpenBatchEncryptTool(kCipher, paths);
    case Tool::kBatchDecrypt:
      return qevra::ui::OpenBatchDecryptTool(kCipher, paths);
  }
  // Reached only by a value cast into Tool from outside its three members, since the switch
  // returns for each of them.
  return nullptr;
}

// Matches on text and skips hidden buttons, so a button hidden once the result appears is not
// found; returns the first match or null, and callers poll it for 「終了」 to tell that a result
// screen is up.
QPushButton* Button(QWidget* window, const QString& text) {
  for (auto* button : window->findChildren<QPushButton*>()) {
    if (button->text() == text && !button->isHidden()) {
      return button;
    }
  }
  return nullptr;
}

// Presses the run button and waits for the close button of the result.
bool RunToResult(QWidget* window, const QString& run_text) {
  // Fails at once when the window has no visible run button, as on a screen that opened straight
  // to an error.
  QPushButton* run = Button(window, run_text);
  if (run == nullptr) {
    return false;
  }
  run->click();
  // A run goes through the event loop, so this polls for up to 20000 ms rather than checking right
  // after the click.
  return QTest::qWaitFor([&] { return Button(window, u"終了"_s) != nullptr; }, 20000);
}

// Writes `name` into `dir`, encrypts it as a batch run under `cipher` and returns the path the
// encrypted copy is expected at, or an empty path when encryption does not end in kDone.
fs::path AnFile(const fs::path& dir, const std::string& name, const std::string& text,
                const qevra::core::CipherParams& cipher = kCipher) {
  const fs::path input = WriteFile(dir, name, text);
  if (qevra::jobs::EncryptFile(input, {.cipher = cipher,
                                       .run_stamp = "2023-12-31_23-59-59",
                                       .variant = qevra::jobs::Variant::kBatch})
          .outcome != qevra::formats::Outcome::kDone) {
    return {};
  }
  // The output name is rebuilt here, not read from the job: "a.txt" under the fixed stamp gives
  // dir/"an_a_2023-12-31_23-59-59.txt".
  return dir /
         ("an_" + input.stem().string() + "_2023-12-31_23-59-59" + input.extension().string());
}

}  // namespace

class FileToolTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Runs after every test function and every data row, so a window left from one row is not found
  // by WindowsTitled or Button in the next.
  void cleanup() { QVERIFY(qevra::testing_support::CloseAllWindows()); }

  void OpeningScreens_data() {
    QTest::addColumn<int>("tool");
    // These names are only joined to the folder and never written, so each opening screen comes
    // from names alone.
    QTest::addColumn<QStringList>("names");  // files made in a temporary folder
    QTest::addColumn<QStringList>("screen");
    QTest::addColumn<QString>("title");
    // The screen each of the three tools shows when it is given no file.
    const QStringList cancelled = {u""_s, u"Error"_s, u""_s, u"中断されました"_s, u"[終了]"_s};
    QTest::newRow("single-file, cancelled")
        << int(Tool::kSingle) << QStringList{} << cancelled << u"暗号化"_s;
    QTest::newRow("batch encryption, cancelled")
        << int(Tool::kBatchEncrypt) << QStringList{} << cancelled << u"暗号化"_s;
    QTest::newRow("batch decryption, cancelled")
        << int(Tool::kBatchDecrypt) << QStringList{} << cancelled << u"復号化"_s;
    QTest::newRow("single-file, a Word file")
        << int(Tool::kSingle) << QStringList{u"報告書.docx"_s}
        << QStringList{u""_s, u"ファイル名：報告書"_s, u"ファイルタイプ：Wordファイル"_s, u""_s,
                       u"[暗号化実行]"_s}
        << u"暗号化"_s;
    // A suffix of no known kind drops the kind line and its blank line, leaving four entries.
    QTest::newRow("single-file, a suffix of no kind has no kind label")
        << int(Tool::kSingle) << QStringList{u"notes.md"_s}
        << QStringList{u""_s, u"ファイル名：notes"_s, u""_s, u"[暗号化実行]"_s} << u"暗号化"_s;
    QTest::newRow("batch encryption, one file")
        << int(Tool::kBatchEncrypt) << QStringList{u"a.txt"_s}
        << QStringList{u"\n"_s, u"選択された1ファイルを暗号化します"_s, u"[暗号化実行]"_s}
        << u"暗号化"_s;
    // f0.csv to f99.csv: exactly 100 files is accepted, and adding x.txt makes 101, which both
    // batch tools refuse with the count error.
    QStringList hundred;
    for (int i = 0; i < 100; ++i) {
      hundred << u"f%1.csv"_s.arg(i);
    }
    QTest::newRow("batch encryption, 100 files")
        << int(Tool::kBatchEncrypt) << hundred
        << QStringList{u"\n"_s, u"選択された100ファイルを暗号化します"_s, u"[暗号化実行]"_s}
        << u"暗号化"_s;
    const QStringList too_many = {u""_s, u"Error"_s, u"ファイル数エラー"_s,
                                  u"同時選択は100ファイルまでです"_s, u"[終了]"_s};
    QTest::newRow("batch encryption, 101 files")
        << int(Tool::kBatchEncrypt) << hundred + QStringList{u"x.txt"_s} << too_many << u"暗号化"_s;
    QTest::newRow("batch decryption, 101 files")
        << int(Tool::kBatchDecrypt) << hundred + QStringList{u"x.txt"_s} << too_many << u"復号化"_s;
    QTest::newRow("batch decryption, one file that is not an an_ file")
        << int(Tool::kBatchDecrypt) << QStringList{u"report.txt"_s}
        << QStringList{u""_s, u"Error"_s, u""_s, u"anファイルではありません"_s, u"[終了]"_s}
        << u"復号化"_s;
    // A single an_ file gets the per-file screen, with the name shown without its extension, while
    // two files get the count screen of the next row.
    QTest::newRow("batch decryption, one an_ file")
        << int(Tool::kBatchDecrypt) << QStringList{u"an_report_2024-01-02_03-04-05.csv"_s}
        << QStringList{u""_s, u"ファイル名：an_report_2024-01-02_03-04-05"_s,
                       u"ファイルタイプ：CSVファイル"_s, u"[復号化実行]"_s}
        << u"復号化"_s;
    QTest::newRow("batch decryption, two files")
        << int(Tool::kBatchDecrypt) << QStringList{u"a.txt"_s, u"b.txt"_s}
        << QStringList{u"\n"_s, u"選択された2ファイルを復号化します"_s, u"[復号化実行]"_s}
        << u"復号化"_s;
  }

  // A batch run shows the file in hand under 「実行中...」 from the moment it starts, as a
  // text a screen reader reads; the result replaces it.
  void BatchRunsShowTheFileInHand_data() {
    QTest::addColumn<int>("tool");
    QTest::addColumn<QString>("first");
    QTest::newRow("batch encryption") << int(Tool::kBatchEncrypt) << u"見積書.txt"_s;
    // The name AnFile gives 見積書.txt under its fixed stamp, since a decryption run needs encrypted
    // inputs.
    QTest::newRow("batch decryption")
        << int(Tool::kBatchDecrypt) << u"an_見積書_2023-12-31_23-59-59.txt"_s;
  }

  void BatchRunsShowTheFileInHand() {
    QFETCH(int, tool);
    QFETCH(QString, first);
    const TempDir dir;
    std::vector<fs::path> paths;
    for (const char* name : {"見積書.txt", "b.txt", "c.txt"}) {
      // Decryption inputs are made with kCipher, the same key the tool is opened with, so every
      // file can be read back.
      paths.push_back(tool == int(Tool::kBatchDecrypt) ? AnFile(dir, name, "text")
                                                       : WriteFile(dir, name, "text"));
    }
    QPointer<QWidget> window = Open(static_cast<Tool>(tool), paths);
    QVERIFY(window != nullptr);
    QPushButton* run =
        Button(window, tool == int(Tool::kBatchDecrypt) ? u"復号化実行"_s : u"暗号化実行"_s);
    QVERIFY(run != nullptr);
    // The label is looked for right after the click, before the event loop runs, so the tool must
    // set it when the run starts.
    run->click();
    const QString line = u"1 / 3\u3000"_s + first;
    QLabel* progress = nullptr;
    for (QLabel* label : window->findChildren<QLabel*>()) {
      if (label->text() == line) {
        progress = label;
      }
    }
    // On failure the message lists the whole screen, joined with " | ".
    QVERIFY2(progress != nullptr, qPrintable(ScreenText(window).join(u" | "_s)));
    // The label must also be exposed to accessibility with the same name and not marked invisible,
    // so a screen reader reads the line.
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(progress);
    QVERIFY(spoken != nullptr);
    QCOMPARE(spoken->text(QAccessible::Name), line);
    QVERIFY(!spoken->state().invisible);
    // Once the result is up, no counter text such as "1 / 3" may remain on the screen.
    QVERIFY(QTest::qWaitFor([&] { return Button(window, u"終了"_s) != nullptr; }, 20000));
    for (const QString& text : ScreenText(window)) {
      QVERIFY2(!text.contains(u" / 3"_s), qPrintable(text));
    }
  }

  void OpeningScreens() {
    QFETCH(int, tool);
    QFETCH(QStringList, names);
    QFETCH(QStringList, screen);
    QFETCH(QString, title);
    const TempDir dir;
    std::vector<fs::path> paths;
    for (const QString& name : names) {
      paths.push_back(dir.path() / qevra::ui::ToPath(name));
    }
    QWidget* window = Open(static_cast<Tool>(tool), paths);
    QVERIFY(window != nullptr);
    QCOMPARE(ScreenText(window), screen);
    QCOMPARE(window->windowTitle(), title);
    // The size is fixed at 300×150; equal minimum and maximum sizes mean the window cannot be
    // resized.
    QCOMPARE(window->size(), QSize(300, 150));
    QCOMPARE(window->minimumSize(), window->maximumSize());
    QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Opening a tool creates no file; output appears only after the run.
    QVERIFY(FileNames(dir).empty());  // nothing is written before the run
    QCOMPARE(qevra::testing_support::FirstLabelNotWhole(window), QString());
  }

  // A name too long for the window loses its middle, so that its end (for an an_ file,
  // the run stamp) stays in view; the tooltip gives the whole path.
  void ALongFileNameIsShortenedInTheMiddle() {
    const TempDir dir;
    // The stem is four copies of a long name plus a run stamp, long enough that it cannot fit the
    // 300-pixel window.
    const QString stem = u"とても長い名前の報告書"_s.repeated(4) + u"_2024-01-02_03-04-05"_s;
    const fs::path path = dir.path() / qevra::ui::ToPath(u"an_"_s + stem + u".txt"_s);
    for (QWidget* window : {Open(Tool::kSingle, {path}), Open(Tool::kBatchDecrypt, {path})}) {
      // Waits until the window is shown, so the checks see the label as it is laid out on screen.
      QVERIFY(QTest::qWaitForWindowExposed(window));
      QLabel* name = nullptr;
      for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->text().startsWith(u"ファイル名："_s)) {
          name = label;
        }
      }
      QVERIFY(name != nullptr);
      // The ellipsis stands in the middle: the start keeps "an_とても", the end keeps the stamp (the
      // extension is not shown), and the tooltip carries the full path.
      QVERIFY(name->text().contains(u'…'));
      QVERIFY(name->text().startsWith(u"ファイル名：an_とても"_s));
      QVERIFY(name->text().endsWith(u"_2024-01-02_03-04-05"_s));
      QCOMPARE(name->toolTip(), qevra::ui::ToQString(path));
      QCOMPARE(qevra::testing_support::FirstLabelNotWhole(window), QString());
    }
  }

  void ResultScreens_data() {
    QTest::addColumn<int>("tool");
    // name=content pairs; "an:" makes an an_ file, "other-key:" one under another key stamp
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("screen");
    // Every single-file row names its file t.something, so the name line is the same in all of
    // them.
    const QString name = u"ファイル名：t"_s;
    const QString text_kind = u"ファイルタイプ：テキストファイル"_s;
    QTest::newRow("single-file, done")
        << int(Tool::kSingle) << QStringList{u"t.txt=abc"_s}
        << QStringList{u""_s, name, text_kind, u""_s, u"正常終了"_s, u"[終了]"_s};
    // ResultScreens turns the content into bytes with toLatin1, so the \x81 becomes one raw byte,
    // which the tool reports as a character-code error.
    QTest::newRow("single-file, unreadable text")
        << int(Tool::kSingle) << QStringList{u"t.txt=\x81 "_s}
        << QStringList{u""_s,      name, text_kind, u"Error"_s, u"文字コードが正しくありません"_s,
                       u"[終了]"_s};
    QTest::newRow("single-file, Word read error")
        << int(Tool::kSingle) << QStringList{u"t.docx=not a zip"_s}
        << QStringList{u""_s,
                       name,
                       u"ファイルタイプ：Wordファイル"_s,
                       u"Error"_s,
                       u"ファイル読み込みError"_s,
                       u"[終了]"_s};
    QTest::newRow("single-file, workbook read error")
        << int(Tool::kSingle) << QStringList{u"t.xlsx=not a zip"_s}
        << QStringList{u""_s,
                       name,
                       u"ファイルタイプ：Excelファイル"_s,
                       u"Error"_s,
                       u"ファイル読み込みError"_s,
                       u"[終了]"_s};
    QTest::newRow("single-file, empty text")
        << int(Tool::kSingle) << QStringList{u"t.txt="_s}
        << QStringList{u""_s,      name, text_kind, u"Error"_s, u"文字が入力されていません"_s,
                       u"[終了]"_s};
    // 2001 characters of text is refused with the character-count error.
    QTest::newRow("single-file, too many characters")
        << int(Tool::kSingle) << QStringList{u"t.txt="_s + QString(2001, u'a')}
        << QStringList{u""_s, name, text_kind, u"Error"_s, u"文字数エラー"_s, u"[終了]"_s};
    // .md has no kind, so the kind line is blank and the run ends with the generic error.
    QTest::newRow("single-file, other failure")
        << int(Tool::kSingle) << QStringList{u"t.md=abc"_s}
        << QStringList{u""_s,      name, u""_s, u"Error"_s, u"予期せぬエラーが発生しました"_s,
                       u"[終了]"_s};
    QTest::newRow("batch encryption, no failure")
        << int(Tool::kBatchEncrypt) << QStringList{u"a.txt=a"_s, u"b.csv=b"_s}
        << QStringList{u"\n"_s, u"正常終了"_s, u"[詳細]"_s, u"[終了]"_s};
    // An empty first file fails while the second succeeds; the outcome is a partial error and the
    // later success does not hide it.
    QTest::newRow("batch encryption, first fails and last succeeds")
        << int(Tool::kBatchEncrypt) << QStringList{u"a.txt="_s, u"b.txt=b"_s}
        << QStringList{u"\n"_s, u"一部エラー"_s, u"[詳細]"_s, u"[終了]"_s};
    QTest::newRow("batch decryption, none")
        << int(Tool::kBatchDecrypt) << QStringList{u"an:a.txt=a"_s, u"an:b.csv=b"_s}
        << QStringList{u"\n"_s, u"正常終了"_s, u"[詳細]"_s, u"[終了]"_s};
    // With one file the screen opens with an empty string rather than the "\n" of the rows with
    // several files.
    QTest::newRow("batch decryption, one an_ file")
        << int(Tool::kBatchDecrypt) << QStringList{u"an:a.txt=a"_s}
        << QStringList{u""_s, u"正常終了"_s, u"[詳細]"_s, u"[終了]"_s};
    // With several files, the reason is added in parentheses on a second line under 一部エラー.
    QTest::newRow("batch decryption, not an an_ file among others")
        << int(Tool::kBatchDecrypt) << QStringList{u"plain.txt=1"_s, u"an:a.txt=a"_s}
        << QStringList{u"\n"_s, u"一部エラー\n(anファイルではありません)"_s, u"[詳細]"_s,
                       u"[終了]"_s};
    QTest::newRow("batch decryption, a read error alone")
        << int(Tool::kBatchDecrypt) << QStringList{u"an_x_2024-01-02_03-04-05.docx=junk"_s}
        << QStringList{u"Error"_s, u""_s, u"ファイル読み込みError"_s, u"[詳細]"_s, u"[終了]"_s};
    // Among several files, a read error is reported as the generic error, not as a read error.
    QTest::newRow("batch decryption, a read error among several")
        << int(Tool::kBatchDecrypt)
        << QStringList{u"an_x_2024-01-02_03-04-05.docx=junk"_s, u"an:a.txt=a"_s}
        << QStringList{u"\n"_s, u"一部エラー\n(予期せぬエラーが発生しました)"_s, u"[詳細]"_s,
                       u"[終了]"_s};
    const QStringList wrong_key_alone = {
        u"Error"_s, u""_s, u"鍵が一致しないか、ファイルが壊れています"_s, u"[詳細]"_s, u"[終了]"_s};
    QTest::newRow("batch decryption, another key's file alone")
        << int(Tool::kBatchDecrypt) << QStringList{u"other-key:a.txt=a"_s} << wrong_key_alone;
    // A CSV named like an_ output but holding digits not made by kCipher gets the same screen as a
    // file encrypted under another key.
    QTest::newRow("batch decryption, damaged digits alone")
        << int(Tool::kBatchDecrypt) << QStringList{u"an_x_2024-01-02_03-04-05.csv=12,34"_s}
        << wrong_key_alone;
    QTest::newRow("batch decryption, a wrong key among several")
        << int(Tool::kBatchDecrypt) << QStringList{u"an:a.txt=a"_s, u"other-key:b.csv=b"_s}
        << QStringList{u"\n"_s, u"一部エラー\n(鍵が一致しないか、ファイルが壊れています)"_s,
                       u"[詳細]"_s, u"[終了]"_s};
    // When a wrong key is followed by another kind of failure, the reason shown is the generic
    // one, not the reason of the first failure.
    QTest::newRow("batch decryption, a wrong key, then another failure")
        << int(Tool::kBatchDecrypt)
        << QStringList{u"other-key:b.txt=b"_s, u"an_x_2024-01-02_03-04-05.docx=junk"_s}
        << QStringList{u"\n"_s, u"一部エラー\n(予期せぬエラーが発生しました)"_s, u"[詳細]"_s,
                       u"[終了]"_s};
  }

  void ResultScreens() {
    QFETCH(int, tool);
    QFETCH(QStringList, files);
    QFETCH(QStringList, screen);
    const TempDir dir;
    std::vector<fs::path> paths;
    for (QString file : files) {
      const bool an = file.startsWith(u"an:"_s);
      const bool other_key = file.startsWith(u"other-key:"_s);
      // Strips the prefix: 3 characters for "an:", 10 for "other-key:".
      file.remove(0, an ? 3 : other_key ? 10 : 0);
      // Splits at the first '=': "t.txt=abc" gives the name "t.txt" and the content "abc".
      const qsizetype eq = file.indexOf(u'=');
      const std::string name = file.left(eq).toStdString();
      const std::string content = file.mid(eq + 1).toLatin1().toStdString();
      if (an || other_key) {
        // Another installation: a neighbouring skip width.
        paths.push_back(
            AnFile(dir, name, content,
                   an ? kCipher : qevra::core::CipherParams{.tobisu = 18, .rtnum = 250}));
        // Stops the row if the helper could not encrypt its file, since the result screen would
        // then test the wrong thing.
        QVERIFY(!paths.back().empty());
      } else {
        paths.push_back(WriteFile(dir, name, content));
      }
    }
    QWidget* window = Open(static_cast<Tool>(tool), paths);
    QVERIFY(
        RunToResult(window, tool == int(Tool::kBatchDecrypt) ? u"復号化実行"_s : u"暗号化実行"_s));
    QCOMPARE(ScreenText(window), screen);
    QCOMPARE(qevra::testing_support::FirstLabelNotWhole(window), QString());
  }

  void RunningLabelStaysUntilTheRunEnds() {
    const TempDir dir;
    // A single one-character file keeps the run to one step.
    QWidget* window = qevra::ui::OpenBatchEncryptTool(kCipher, {WriteFile(dir, "a.txt", "a")});
    Button(window, u"暗号化実行"_s)->click();
    // The result can come only through the event loop, which has not run yet.
    QCOMPARE(ScreenText(window), (QStringList{u"\n"_s, u"実行中..."_s, u"1 / 1\u3000a.txt"_s}));
    QVERIFY(QTest::qWaitFor([&] { return Button(window, u"終了"_s) != nullptr; }, 20000));
    QVERIFY(!ScreenText(window).contains(u"実行中..."_s));
  }

  void ClosingDuringARunStopsAfterTheFileInHand() {
    const TempDir dir;
    std::vector<fs::path> paths;
    // Sixty files of 2000 characters each make the run last long enough for the close to come in
    // the middle of it.
    for (int i = 0; i < 60; ++i) {
      paths.push_back(WriteFile(dir, "f" + std::to_string(i) + ".txt", std::string(2000, 'x')));
    }
    QPointer<QWidget> window = qevra::ui::OpenBatchEncryptTool(kCipher, paths);
    Button(window, u"暗号化実行"_s)->click();
    window->close();
    // The test expects closing to delete the window, which the QPointer shows by becoming null.
    QVERIFY(QTest::qWaitFor([&] { return window.isNull(); }));
    // Waits up to 30 s for the tool's threads to finish, so the folder is counted only after the
    // last file in hand is done.
    QVERIFY(qevra::ui::ToolThreads().waitForDone(30000));
    // Every file taken in hand was finished whole: an an_ file and its copy, or neither.
    std::size_t an = 0;
    std::size_t ge = 0;
    for (const std::string& name : FileNames(dir)) {
      // rfind with position 0 matches only at the start, so this counts names that begin with the
      // prefix.
      an += name.rfind("an_", 0) == 0 ? 1 : 0;
      ge += name.rfind("ge_", 0) == 0 ? 1 : 0;
      QVERIFY2(name.find(".tmp") == std::string::npos, name.c_str());
    }
    // Equal counts, with no .tmp file left over, show that no file was stopped halfway.
    QCOMPARE(an, ge);
    // Fewer an_ files than inputs shows the close did stop the run early.
    QVERIFY(an < paths.size());
  }

  void TwoWindowsRunSideBySide() {
    const TempDir first;
    const TempDir second;
    QWidget* encrypting = qevra::ui::OpenBatchEncryptTool(
        kCipher, {WriteFile(first, "a.txt", "a"), WriteFile(first, "b.txt", "b")});
    // The empty file fails, so this window ends in a partial error while the other one succeeds.
    QWidget* failing = qevra::ui::OpenBatchEncryptTool(kCipher, {WriteFile(second, "e.txt", "")});
    Button(encrypting, u"暗号化実行"_s)->click();
    Button(failing, u"暗号化実行"_s)->click();
    QVERIFY(QTest::qWaitFor(
        [&] {
          return Button(encrypting, u"終了"_s) != nullptr && Button(failing, u"終了"_s) != nullptr;
        },
        20000));
    QCOMPARE(ScreenText(encrypting),
             (QStringList{u"\n"_s, u"正常終了"_s, u"[詳細]"_s, u"[終了]"_s}));
    QCOMPARE(ScreenText(failing),
             (QStringList{u"\n"_s, u"一部エラー"_s, u"[詳細]"_s, u"[終了]"_s}));
    // Two inputs plus an an_ and a ge_ file for each make six; the failed window's folder keeps
    // only its input.
    QCOMPARE(FileNames(first).size(), 6U);
    QCOMPARE(FileNames(second).size(), 1U);
  }

  void TheMenuFunctionsAskForFilesInTheInitialFolder() {
    const TempDir dir;
    const fs::path work = dir.path();
    fs::create_directory(work / "conf");
    fs::create_directory(work / "inbox");
    const fs::path old = fs::current_path();
    // The key folder is passed below as the relative "conf", so the working folder must be `work`.
    fs::current_path(work);
    QString asked_folder;
    bool asked_multiple = true;
    // Records what the tools ask for and chooses nothing, so each tool opens cancelled;
    // asked_multiple starts true so that a false result proves the call happened.
    qevra::ui::SetFileChooser([&](const QString& folder, bool multiple) {
      asked_folder = folder;
      asked_multiple = multiple;
      return std::vector<fs::path>{};
    });

    // No dpath.hed: the working folder.
    QWidget* window = qevra::ui::_18emain("20240102030405", "conf");
    QCOMPARE(asked_folder, qevra::ui::ToQString(fs::current_path()));
    QCOMPARE(asked_multiple, false);
    // The fourth line of the cancelled screen is 中断されました.
    QCOMPARE(ScreenText(window).at(3), u"中断されました"_s);

    // dpath.hed holds the folder the file dialog should open in.
    WriteFile(work / "conf", "dpath.hed", (work / "inbox").string());
    QCOMPARE(qevra::ui::InitialFolder("conf"), qevra::ui::ToQString(work / "inbox"));
    qevra::ui::m18dmain("20240102030405", work / "conf");  // the conf folder given, wherever it is
    QCOMPARE(asked_folder, qevra::ui::ToQString(work / "inbox"));
    QCOMPARE(asked_multiple, true);

    // An empty line, or a folder that is gone: the dialog's own default folder.
    WriteFile(work / "conf", "dpath.hed", "");
    QCOMPARE(qevra::ui::InitialFolder("conf"), QString());
    WriteFile(work / "conf", "dpath.hed", (work / "gone").string());
    QCOMPARE(qevra::ui::InitialFolder("conf"), QString());

    // An empty chooser puts back the default, and the working folder is restored so later tests
    // see the original one.
    qevra::ui::SetFileChooser({});
    fs::current_path(old);
  }
};

QTEST_MAIN(FileToolTest)
#include "file_tool_test.moc"
