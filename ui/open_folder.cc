// ui/open_folder.cc
//
// Showing a folder in the desktop's file manager, through a replaceable opener for tests.
#include "ui/open_folder.h"

#include <system_error>
#include <utility>

#include <QDesktopServices>
#include <QUrl>

#include "ui/qt_text.h"

namespace qevra::ui {
namespace {

FolderOpener& Opener() {
  static FolderOpener opener;
  return opener;
}

}  // namespace

void OpenFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
  if (ec) {
    absolute = folder;
  }
  if (Opener()) {
    Opener()(absolute);
    return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(ToQString(absolute)));
}

void SetFolderOpenerForTesting(FolderOpener opener) {
  Opener() = std::move(opener);
}

}  // namespace qevra::ui
