// ui/given_files.cc
//
// The command line's files and those a later start passes on, sorted into the tools that
// take them; files of no kind are refused with one message.
#include "ui/given_files.h"

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <utility>

#include <QMessageBox>
#include <QWidget>

#include "formats/file_kinds.h"
#include "jobs/output_names.h"
#include "ui/qt_text.h"
#include "ui/widgets.h"

namespace qevra::ui {
namespace {

namespace fs = std::filesystem;
using namespace Qt::Literals::StringLiterals;

// Names the refusal message lists before it counts the rest.
constexpr std::size_t kListedRefusals = 10;

bool IsFileOfAKind(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) &&  // follows links; false for folders and gone paths
         formats::FindFileKind(jobs::SplitPath(path).suffix) != nullptr;
}

bool IsAnFile(const fs::path& path) {
  return jobs::BaseName(jobs::SplitPath(path).stem).has_value();
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& args, const fs::path& working_folder) {
  CommandLine line;
  bool options_end = false;
  for (const QString& arg : args) {
    if (!options_end && arg == u"--"_s) {
      options_end = true;
    } else if (!options_end && arg.startsWith(u'-')) {
      line.unknown_options << arg;
    } else if (!arg.isEmpty()) {
      line.paths.push_back(working_folder / ToPath(arg));  // an absolute path stays as it is
    }
  }
  return line;
}

GivenFiles SortGivenFiles(const std::vector<fs::path>& paths) {
  GivenFiles given;
  for (const fs::path& path : paths) {
    (IsFileOfAKind(path) ? given.files : given.refused).push_back(path);
  }
  if (!given.files.empty()) {
    given.tool = std::all_of(given.files.begin(), given.files.end(), IsAnFile)
                     ? DropPanel::kDecryption
                     : DropPanel::kEncryption;
  }
  return given;
}

QString RefusedMessage(const std::vector<fs::path>& refused) {
  QString text =
      u"次のものは開けません（フォルダー、見つからないファイル、"
      u"対応していない種類のファイル）："_s;
  for (std::size_t i = 0; i < refused.size() && i < kListedRefusals; ++i) {
    const fs::path name = refused[i].filename();
    text += u"\n"_s + ToQString(name.empty() ? refused[i] : name);
  }
  if (refused.size() > kListedRefusals) {
    text += u"\nほか%1件"_s.arg(static_cast<qsizetype>(refused.size() - kListedRefusals));
  }
  return text;
}

void OpenGivenFiles(QWidget* menu, const OpenOnPanel& open, GivenFiles given) {
  if (given.tool != DropPanel::kNone) {
    open(given.tool, std::move(given.files));
  }
  if (given.refused.empty()) {
    return;
  }
  auto* box = new QMessageBox(QMessageBox::Warning, u"Error"_s, RefusedMessage(given.refused),
                              QMessageBox::Ok, menu);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  KeepAboveToolWindows(box);
  box->show();
}

}  // namespace qevra::ui
