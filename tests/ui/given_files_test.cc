// tests/ui/given_files_test.cc
//
// Files handed to the program from outside its windows: which paths of a command line
// reach which batch tool, which are refused, and what the real menu then shows.
#include "ui/given_files.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include "formats/file_kinds.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/screen_text.h"
#include "ui/main_menu.h"
#include "ui/qt_text.h"

namespace qevra::ui {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing_support::ScreenText;
using testing_support::TempDir;
using testing_support::WindowsTitled;
using testing_support::WriteFile;
namespace fs = std::filesystem;

// Written as the contents of tt.hed in each menu's conf folder by MakeMenu.
constexpr std::string_view kStamp = "20240102030405";

// Joins each name onto dir, reading the name as UTF-8, and keeps the order of the names; an empty
// list gives an empty vector, which is what rows with no files or no refused names compare
// against.
std::vector<fs::path> PathsIn(const fs::path& dir, const std::vector<std::string>& names) {
  std::vector<fs::path> paths;
  for (const std::string& name : names) {
    paths.push_back(dir / fs::u8path(name));
  }
  return paths;
}

// A menu in `dir` with the real tools, and what it offers for files given from outside.
struct Menu {
  // Owns the menu; the tests show it before opening tools from it.
  std::unique_ptr<QWidget> window;
  // The callback the menu offered through offer_open_on_panel; the tests require it to be
  // non-empty once MakeMenu returns.
  OpenOnPanel open;
};

// Builds the menu on a conf subfolder of dir holding tt.hed, with every yes/no question answered
// yes.
Menu MakeMenu(const fs::path& dir) {
  const fs::path conf = dir / "conf";
  fs::create_directory(conf);
  WriteFile(conf, "tt.hed", kStamp);
  Menu menu;
  MenuEnvironment env;
  env.conf_dir = conf;
  env.ask_yes_no = [](QWidget*, const QString&, const QString&) { return true; };
  // The menu is captured by reference, so the offer is stored into the Menu this function returns
  // only when it comes while MakeMainMenu runs.
  env.offer_open_on_panel = [&menu](OpenOnPanel open) { menu.open = std::move(open); };
  menu.window = MakeMainMenu(env);
  // A null window is returned as it is, for the caller's QVERIFY to catch.
  if (menu.window != nullptr) {
    menu.window->show();
  }
  return menu;
}

// Only visible boxes are counted, so a box that was closed but not yet deleted is not taken for a
// new message.
QList<QMessageBox*> MessageBoxes() {
  QList<QMessageBox*> boxes;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
      boxes << box;
    }
  }
  return boxes;
}

class GivenFilesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Runs after every test slot and fails it if windows stay open, so counts by title in the next
  // test start from none.
  void cleanup() { QVERIFY(testing_support::CloseAllWindows()); }

  // Arguments -> tool, one row per rule. Names are relative to the row's working folder,
  // which holds the files below; "d" is a folder, "gone.txt" is not there.
  void ArgumentsReachTheirTool() {
    // Names in files and refused are relative to dir and become paths through PathsIn; options
    // holds the arguments expected in unknown_options.
    const struct {
      const char* rule;
      QStringList args;
      DropPanel tool;
      std::vector<std::string> files;
      std::vector<std::string> refused;
      QStringList options;
    } cases[] = {
        {"text, CSV and Word files: the encryption tool",
         {u"a.txt"_s, u"b.csv"_s, u"c.docx"_s},
         DropPanel::kEncryption,
         {"a.txt", "b.csv", "c.docx"},
         {},
         {}},
        {"only an_ files: the decryption tool",
         {u"an_a_2024-01-02_03-04-05.txt"_s, u"an_c_2024-01-02_03-04-05.docx"_s},
         DropPanel::kDecryption,
         {"an_a_2024-01-02_03-04-05.txt", "an_c_2024-01-02_03-04-05.docx"},
         {},
         {}},
        {"an_ files and others: the encryption tool, in the given order",
         {u"an_a_2024-01-02_03-04-05.txt"_s, u"a.txt"_s},
         DropPanel::kEncryption,
         {"an_a_2024-01-02_03-04-05.txt", "a.txt"},
         {},
         {}},
        {"a folder is refused", {u"d"_s}, DropPanel::kNone, {}, {"d"}, {}},
        {"a missing path is refused", {u"gone.txt"_s}, DropPanel::kNone, {}, {"gone.txt"}, {}},
        {"a file of no kind is refused", {u"notes.pdf"_s}, DropPanel::kNone, {}, {"notes.pdf"}, {}},
        {"the refused ones leave the others to their tool",
         {u"d"_s, u"an_a_2024-01-02_03-04-05.txt"_s, u"gone.txt"_s},
         DropPanel::kDecryption,
         {"an_a_2024-01-02_03-04-05.txt"},
         {"d", "gone.txt"},
         {}},
        {"a link to a file is a file",
         {u"link.txt"_s},
         DropPanel::kEncryption,
         {"link.txt"},
         {},
         {}},
        {"after --, a name that begins with - is a path",
         {u"--"_s, u"-x.txt"_s},
         DropPanel::kEncryption,
         {"-x.txt"},
         {},
         {}},
        {"before --, a name that begins with - is an option",
         {u"-x.txt"_s, u"a.txt"_s},
         DropPanel::kEncryption,
         {"a.txt"},
         {},
         {u"-x.txt"_s}},
        {"a second -- is a path", {u"--"_s, u"--"_s}, DropPanel::kNone, {}, {"--"}, {}},
        {"nothing given", {}, DropPanel::kNone, {}, {}, {}},
    };
    // One folder serves every row, so rows must not write into it.
    const TempDir dir;
    for (const char* name : {"a.txt", "b.csv", "c.docx", "an_a_2024-01-02_03-04-05.txt",
                             "an_c_2024-01-02_03-04-05.docx", "-x.txt", "notes.pdf"}) {
      WriteFile(dir, name, "x");
    }
    fs::create_directory(dir.path() / "d");
    // link.txt points at a.txt; its row expects the link's own path to reach the encryption tool,
    // not the path of its target.
    fs::create_symlink(dir.path() / "a.txt", dir.path() / "link.txt");
    for (const auto& c : cases) {
      // Parsing happens before sorting: in the row where "-x.txt" comes before "--", that name
      // lands in unknown_options and only a.txt reaches SortGivenFiles.
      const CommandLine line = ParseCommandLine(c.args, dir.path());
      CHECK_ROW(line.unknown_options == c.options, c.rule);
      // Example: d, the an_ file and gone.txt give the decryption tool with the an_ file alone,
      // and d and gone.txt refused in the order they were given.
      const GivenFiles given = SortGivenFiles(line.paths);
      CHECK_ROW(given.tool == c.tool, c.rule);
      CHECK_ROW(given.files == PathsIn(dir, c.files), c.rule);
      CHECK_ROW(given.refused == PathsIn(dir, c.refused), c.rule);
    }
  }

  // A file of every kind, in any letter case, goes to the encryption tool, and an an_ file
  // of every kind to the decryption tool; the same name under no kind's suffix is refused.
  void EveryKindReachesItsTool() {
    const TempDir dir;
    std::vector<fs::path> plain;
    std::vector<fs::path> encrypted;
    // Three files for each kind: for a suffix ".txt" they are "a.txt", "upper.TXT" and
    // "an_a_2024-01-02_03-04-05.txt", so the names never clash in the one folder.
    for (const formats::FileKindRow& row : formats::FileKinds()) {
      const std::string suffix = ToQString(row.suffix).toStdString();
      plain.push_back(WriteFile(dir, "a" + suffix, "x"));
      plain.push_back(WriteFile(dir, "upper" + ToQString(row.suffix).toUpper().toStdString(), "x"));
      encrypted.push_back(WriteFile(dir, "an_a_2024-01-02_03-04-05" + suffix, "1"));
    }
    GivenFiles given = SortGivenFiles(plain);
    QCOMPARE(given.tool, DropPanel::kEncryption);
    // The files come back in the order they were given, upper-case suffixes included.
    QCOMPARE(given.files, plain);
    QVERIFY(given.refused.empty());
    // The same variable is reused; only the tool and the files are checked for the an_ set.
    given = SortGivenFiles(encrypted);
    QCOMPARE(given.tool, DropPanel::kDecryption);
    QCOMPARE(given.files, encrypted);
    // A suffix that matches no kind's suffix, so its file is refused.
    const fs::path other = WriteFile(dir, "a.kind-of-none", "x");
    given = SortGivenFiles({other});
    QCOMPARE(given.refused, std::vector<fs::path>{other});
  }

  // An absolute path stays as it is, whatever the working folder.
  void AbsolutePathsAreKept() {
    const TempDir dir;
    const fs::path file = WriteFile(dir, "a.txt", "a");
    // With std::filesystem, joining an absolute path onto a folder gives the absolute path back,
    // so "/elsewhere" is never read.
    const CommandLine line = ParseCommandLine({ToQString(file)}, "/elsewhere");
    QCOMPARE(line.paths, std::vector<fs::path>{file});
  }

  // More than 100 files go to their tool, which refuses them as it refuses 101 chosen.
  void OneHundredAndOneFilesGetTheFileCountError() {
    const TempDir dir;
    std::vector<fs::path> paths;
    // 101 files, one over the 100 that the tool's error screen allows.
    for (int i = 0; i < 101; ++i) {
      paths.push_back(WriteFile(dir, "an_f" + std::to_string(i) + "_2024-01-02_03-04-05.txt", "1"));
    }
    const GivenFiles given = SortGivenFiles(paths);
    QCOMPARE(given.tool, DropPanel::kDecryption);
    // Sorting does not cap the count; the file count error comes from the tool.
    QCOMPARE(given.files.size(), std::size_t{101});

    const Menu menu = MakeMenu(dir);
    QVERIFY(menu.window != nullptr && menu.open);
    OpenGivenFiles(menu.window.get(), menu.open, given);
    const QList<QWidget*> tools = WindowsTitled(u"復号化"_s);
    QCOMPARE(tools.size(), 1);
    QCOMPARE(ScreenText(tools.front()),
             QStringList({u""_s, u"Error"_s, u"ファイル数エラー"_s,
                          u"同時選択は100ファイルまでです"_s, u"[終了]"_s}));
  }

  // The real tools open on given files with the screens of files chosen in their dialog.
  void TheMenuOpensTheToolOnGivenFiles() {
    const TempDir dir;
    const fs::path a = WriteFile(dir, "a.txt", "a");
    const fs::path b = WriteFile(dir, "b.docx", "b");
    const fs::path an = WriteFile(dir, "an_a_2024-01-02_03-04-05.txt", "1");
    const Menu menu = MakeMenu(dir);
    QVERIFY(menu.window != nullptr && menu.open);

    // Two plain files; the encryption tool opens on its count screen, as if both had been chosen
    // in its dialog.
    OpenGivenFiles(menu.window.get(), menu.open, SortGivenFiles({a, b}));
    QList<QWidget*> tools = WindowsTitled(u"暗号化"_s);
    QCOMPARE(tools.size(), 1);
    QCOMPARE(ScreenText(tools.front()),
             QStringList({u"\n"_s, u"選択された2ファイルを暗号化します"_s, u"[暗号化実行]"_s}));
    // Nothing was refused, so no message box may appear either.
    QVERIFY(WindowsTitled(u"復号化"_s).isEmpty());
    QVERIFY(MessageBoxes().isEmpty());

    // The second call opens the decryption tool next to the encryption window, which must still be
    // the only one with that title.
    OpenGivenFiles(menu.window.get(), menu.open, SortGivenFiles({an}));
    tools = WindowsTitled(u"復号化"_s);
    QCOMPARE(tools.size(), 1);
    QCOMPARE(ScreenText(tools.front()),
             QStringList({u""_s, u"ファイル名：an_a_2024-01-02_03-04-05"_s,
                          u"ファイルタイプ：テキストファイル"_s, u"[復号化実行]"_s}));
    QCOMPARE(WindowsTitled(u"暗号化"_s).size(), 1);  // nothing else opened, nothing ran
    // FileNames lists the folder sorted; no output file beside the three inputs and conf means
    // neither tool ran.
    QCOMPARE(testing_support::FileNames(dir),
             (std::vector<std::string>{"a.txt", "an_a_2024-01-02_03-04-05.txt", "b.docx", "conf"}));
  }

  // Refused paths open no tool: one message names them all, and the menu stays usable.
  void RefusedPathsGetOneMessage() {
    const TempDir dir;
    // A non-ASCII folder name, to see it listed by name in the message.
    fs::create_directory(dir.path() / "フォルダー");
    const Menu menu = MakeMenu(dir);
    QVERIFY(menu.window != nullptr && menu.open);

    OpenGivenFiles(menu.window.get(), menu.open,
                   SortGivenFiles({dir.path() / "フォルダー", dir.path() / "gone.txt"}));
    QVERIFY(WindowsTitled(u"暗号化"_s).isEmpty());
    QVERIFY(WindowsTitled(u"復号化"_s).isEmpty());
    const QList<QMessageBox*> boxes = MessageBoxes();
    QCOMPARE(boxes.size(), 1);
    // The box is not modal, so the menu can still be used while it is open.
    QVERIFY(!boxes.front()->isModal());
    const QStringList lines = boxes.front()->text().split(u'\n');
    // The first line is not checked; each further line holds one refused name, file name only, in
    // the given order.
    QCOMPARE(lines.mid(1), QStringList({u"フォルダー"_s, u"gone.txt"_s}));
  }

  // Twelve refused paths: the message lists the first ten names and counts the rest.
  void TheMessageCountsWhatItDoesNotList() {
    std::vector<fs::path> refused;
    for (int i = 0; i < 12; ++i) {
      refused.push_back("/x/" + std::to_string(i));
    }
    const QStringList lines = RefusedMessage(refused).split(u'\n');
    // One opening line, ten names and one count line; lines[10] is the tenth name, the file name
    // of "/x/9", and the last line counts the 12 - 10 = 2 left out.
    QCOMPARE(lines.size(), 1 + 10 + 1);
    QCOMPARE(lines[10], u"9"_s);
    QCOMPARE(lines.back(), u"ほか2件"_s);
  }
};

}  // namespace
}  // namespace qevra::ui

// The .moc include is needed because this Q_OBJECT class is declared in the .cc file itself.
QTEST_MAIN(qevra::ui::GivenFilesTest)
#include "given_files_test.moc"
