// ui/file_tool.cc
//
// The file tools' windows and runs: the file dialog, the tool window's screens, the
// worker that runs the jobs, and the result with its details.
#include "ui/file_tool.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>
#include <variant>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "core/clock.h"
#include "formats/file_kinds.h"
#include "formats/initial_folder_file.h"
#include "jobs/batch.h"
#include "jobs/output_names.h"
#include "ui/accessibility.h"
#include "ui/background.h"
#include "ui/button_row.h"
#include "ui/details_window.h"
#include "ui/messages.h"
#include "ui/qt_text.h"
#include "ui/tools.h"
#include "ui/widgets.h"

namespace qevra::ui {
namespace {

namespace fs = std::filesystem;
using namespace Qt::Literals::StringLiterals;

enum class Tool { kSingleEncrypt, kBatchEncrypt, kBatchDecrypt };

// The outcome status of a run: the single-file tool's outcome, or a batch's status.
using Status =
    std::variant<std::monostate, formats::Outcome, jobs::BatchStatus, jobs::DecryptStatus>;

// What a batch worker hands back: the status, and what became of each chosen file.
template <typename BatchStatus>
struct BatchRun {
  BatchStatus status{};
  std::vector<jobs::FileReport> reports;
};

// One record per open tool window: what it was given, and the widgets its screens change.
// The widgets belong to `window` (Qt parenting); the record only points at them.
struct FileToolState {
  Tool tool = Tool::kSingleEncrypt;
  core::CipherParams cipher;
  std::vector<fs::path> paths;            // in the dialog's order
  std::string run_stamp;                  // the single-file tool's, taken when its dialog closed
  Status ppp;                             // set when the run ends; the result screen shows it
  std::size_t unencrypted = 0;            // the single-file tool's cells left as they are
  std::vector<jobs::FileReport> reports;  // a batch's, once its run has ended
  std::stop_source stop;

  QWidget* window = nullptr;
  QVBoxLayout* top = nullptr;     // labels, stacked from the top
  QVBoxLayout* bottom = nullptr;  // buttons, stacked from the bottom
  QLabel* blank = nullptr;        // the blank above the name label
  QLabel* name = nullptr;         // "ファイル名：…", or the count
  QLabel* kind = nullptr;
  QLabel* last_blank = nullptr;  // the single-file tool's blank under the kind label
  QPushButton* run = nullptr;
  bool started = false;  // the run button was pressed
  QLabel* running = nullptr;
  QLabel* progress = nullptr;  // a batch's 「37 / 100　見積書.xlsx」 under 「実行中...」
  QPointer<QWidget> details;   // the "詳細" list, while it is open
};

FileChooser& Chooser() {
  static FileChooser chooser;
  return chooser;
}

// The file dialogs' filter: every kind of the table.
QString FileDialogFilter() {
  QStringList patterns;
  for (const formats::FileKindRow& kind : formats::FileKinds()) {
    patterns << ToQString(kind.pattern);
  }
  return u"入力可能ファイル ("_s + patterns.join(u' ') + u')';
}

std::vector<fs::path> ChooseFiles(const QString& initial_folder, bool multiple) {
  if (Chooser()) {
    return Chooser()(initial_folder, multiple);
  }
  QFileDialog dialog(nullptr, QString(), initial_folder, FileDialogFilter());
  dialog.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  KeepAboveToolWindows(&dialog);
  const QStringList names =
      dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
  std::vector<fs::path> paths;
  for (const QString& name : names) {
    paths.push_back(ToPath(name));
  }
  return paths;
}

const LabelStyle kHeading = ErrorHeadingStyle();
const LabelStyle kMessage = MessageStyle();
const LabelStyle kRedMessage = RedMessageStyle();

QString KindLabel(const fs::path& path) {
  const formats::FileKindRow* kind = formats::FindFileKind(jobs::SplitPath(path).suffix);
  return kind == nullptr ? QString() : ToQString(kind->tool_label);
}

std::shared_ptr<FileToolState> NewToolWindow(Tool tool, const core::CipherParams& cipher,
                                             std::vector<fs::path> paths) {
  auto state = std::make_shared<FileToolState>();
  state->tool = tool;
  state->cipher = cipher;
  state->paths = std::move(paths);
  state->window = MakeToolWindow(tool == Tool::kBatchDecrypt ? u"復号化"_s : u"暗号化"_s);
  state->top = TopStack(state->window);
  state->bottom = BottomStack(state->window);
  // The file in hand finishes; the rest of a batch is skipped. Both when this window
  // closes and when the program ends with it open.
  QObject::connect(state->window, &QObject::destroyed,
                   [stop = state->stop]() mutable { stop.request_stop(); });
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, state->window,
                   [stop = state->stop]() mutable { stop.request_stop(); });
  return state;
}

// An opening screen that leads nowhere else: its lines above the close button.
QWidget* ShowRefusal(const std::shared_ptr<FileToolState>& state,
                     std::initializer_list<ScreenLine> lines) {
  AddLines(*state->top, lines);
  AddCloseButton(*state->bottom, state->window);
  DescribeResult(state->window);
  state->window->show();
  KeepOnTop(state->window);
  return state->window;
}

QWidget* ShowCancelled(const std::shared_ptr<FileToolState>& state) {
  return ShowRefusal(state, {{{}, {}},
                             {u"Error"_s, kHeading},
                             {{}, {}},
                             {OutcomeText(formats::Outcome::kStopped), kMessage}});
}

QWidget* ShowTooManyFiles(const std::shared_ptr<FileToolState>& state) {
  return ShowRefusal(state, {{{}, {}},
                             {u"Error"_s, kHeading},
                             {u"ファイル数エラー"_s, kMessage},
                             {u"同時選択は100ファイルまでです"_s, {.points = 10}}});
}

void ShowNameAndKind(FileToolState& s, const fs::path& path) {
  s.blank = AddBlank(*s.top);
  s.name = AddFileNameLabel(*s.top, u"ファイル名："_s, ToQString(jobs::SplitPath(path).stem),
                            ToQString(path));
  const QString kind = KindLabel(path);
  if (!kind.isEmpty()) {
    s.kind = AddLabel(*s.top, kind);
  }
}

void ShowCount(FileToolState& s, const QString& format) {
  AddBlank(*s.top, 2);
  s.name = AddLabel(*s.top, format.arg(static_cast<qsizetype>(s.paths.size())));
}

// --- results, on the UI thread once the worker is done ---------------------------------

QPushButton* EndRun(FileToolState& s) {
  QPushButton* close = AddCloseButton(*s.bottom, s.window);
  delete s.running;
  s.running = nullptr;
  delete s.progress;
  s.progress = nullptr;
  return close;
}

// The batch loop's file in hand: 「37 / 100　見積書.xlsx」, the name shortened in the middle
// to fit the label's width.
void ShowProgress(QLabel& label, std::size_t number, std::size_t count, const QString& name) {
  const QString place = QString::number(number) + u" / "_s + QString::number(count) + u"\u3000"_s;
  const QFontMetrics metrics(label.font());
  const QWidget* window = label.window();
  const int room = window->width() - metrics.horizontalAdvance(place);
  label.setText(place + ShortenInMiddle(name, metrics, room));
}

// What the worker calls as each file starts: posted to the UI thread, and dropped once the
// label is gone.
std::function<void(const jobs::BatchProgress&)> ProgressPoster(QLabel* label) {
  return [label = QPointer<QLabel>(label)](const jobs::BatchProgress& progress) {
    QMetaObject::invokeMethod(
        qApp,
        [label, number = progress.number, count = progress.count,
         name = ToQString(progress.path->filename())] {
          if (label != nullptr) {
            ShowProgress(*label, number, count, name);
          }
        },
        Qt::QueuedConnection);
  };
}

// The "詳細" list of a batch: one window per tool window, brought to the front again when
// it is already open.
void ShowDetails(FileToolState& s) {
  if (s.details == nullptr) {
    s.details = OpenDetailsWindow(s.reports, s.window);
    return;
  }
  s.details->raise();
  s.details->activateWindow();
}

// A batch's result screen has "詳細" beside the close button.
void EndBatchRun(const std::shared_ptr<FileToolState>& state) {
  FileToolState& s = *state;
  QPushButton* details = AddButtonBeside(*s.bottom, EndRun(s), u"詳細"_s, Qt::white);
  QObject::connect(details, &QPushButton::clicked, s.window, [state] { ShowDetails(*state); });
}

// The cells left as they are are said under 正常終了 when there are any.
void ShowSingleResult(FileToolState& s, formats::Outcome outcome) {
  EndRun(s);
  const QString detail = SingleFileErrorText(outcome);
  if (outcome == formats::Outcome::kDone) {
    AddLabel(*s.top, OutcomeText(outcome), kRedMessage);
    if (s.unencrypted > 0) {
      AddLabel(*s.top, UnencryptedCellsText(s.unencrypted), kMessage);
    }
  } else if (!detail.isEmpty()) {
    delete s.last_blank;
    s.last_blank = nullptr;
    AddLabel(*s.top, u"Error"_s, {.color = Qt::red, .background = Qt::yellow});
    AddLabel(*s.top, detail);
  } else {
    AddLabel(*s.top, u"Error"_s, kRedMessage);
    AddLabel(*s.top, OutcomeText(formats::Outcome::kOtherFailure), kMessage);
  }
}

void ShowBatchEncryptResult(const std::shared_ptr<FileToolState>& state, jobs::BatchStatus status) {
  FileToolState& s = *state;
  EndBatchRun(state);
  AddLabel(*s.top, BatchEncryptSummary(status), kRedMessage);
}

void ShowBatchDecryptResult(const std::shared_ptr<FileToolState>& state,
                            jobs::DecryptStatus status) {
  FileToolState& s = *state;
  EndBatchRun(state);
  // One file chosen, and it could not be read or holds digits this key did not write: the
  // error screen in place of the summary.
  if (status == jobs::DecryptStatus::kReadErrorAlone ||
      status == jobs::DecryptStatus::kWrongKeyAlone) {
    for (QLabel** label : {&s.name, &s.kind, &s.blank}) {
      delete *label;
      *label = nullptr;
    }
    AddLabel(*s.top, u"Error"_s, kHeading);
    AddBlank(*s.top);
    AddLabel(*s.top, BatchDecryptSummary(status), kMessage);
  } else {
    AddLabel(*s.top, BatchDecryptSummary(status), kRedMessage);
  }
}

// The result screen of a run that has ended, told by its outcome status.
void ShowResult(const std::shared_ptr<FileToolState>& state) {
  FileToolState& s = *state;
  if (const auto* outcome = std::get_if<formats::Outcome>(&s.ppp)) {
    ShowSingleResult(s, *outcome);
  } else if (const auto* encrypted = std::get_if<jobs::BatchStatus>(&s.ppp)) {
    ShowBatchEncryptResult(state, *encrypted);
  } else if (const auto* decrypted = std::get_if<jobs::DecryptStatus>(&s.ppp)) {
    ShowBatchDecryptResult(state, *decrypted);
  } else {
    return;  // no run has ended
  }
  RaiseWithoutActivating(s.window);  // the user may be typing elsewhere
  AnnounceResult(s.window);
}

// A batch worker's run, kept in the window's record, then its result screen.
template <typename BatchStatus>
void EndBatch(const std::shared_ptr<FileToolState>& state, BatchRun<BatchStatus> run) {
  state->ppp = run.status;
  state->reports = std::move(run.reports);
  ShowResult(state);
}

// --- the run ---------------------------------------------------------------------------

void StartRun(const std::shared_ptr<FileToolState>& state) {
  FileToolState& s = *state;
  // One run per window. The hidden run button keeps the keyboard focus while nothing
  // else on the screen can take it, and a second Space or Return would press it again.
  if (s.started) {
    return;
  }
  s.started = true;
  s.run->hide();
  if (s.tool != Tool::kSingleEncrypt) {
    for (QLabel* label : {s.name, s.kind}) {
      if (label != nullptr) {
        label->hide();
      }
    }
  }
  s.running = AddLabel(*s.top, u"実行中..."_s, kMessage);

  // Worker thread: copies only, never `state`. The results come back only while the
  // window exists.
  jobs::BatchRequest request{.cipher = s.cipher, .paths = s.paths};
  if (s.tool != Tool::kSingleEncrypt) {
    // Never blank, so that a screen reader takes it for a text from the start.
    s.progress = AddLabel(*s.top, u" "_s);
    ShowProgress(*s.progress, 1, s.paths.size(), ToQString(s.paths.front().filename()));
    request.on_file_start = ProgressPoster(s.progress);
  }
  switch (s.tool) {
    case Tool::kSingleEncrypt:
      RunThenShow(
          s.window,
          [path = s.paths.front(), cipher = s.cipher, stamp = s.run_stamp] {
            return jobs::EncryptSingle(path, cipher, stamp);
          },
          [state](const jobs::JobResult& result) {
            state->ppp = result.outcome;
            state->unencrypted = result.unencrypted;
            ShowResult(state);
          });
      break;
    case Tool::kBatchEncrypt:
      RunThenShow(
          s.window,
          [request = std::move(request), stop = s.stop.get_token()] {
            BatchRun<jobs::BatchStatus> run;
            run.status = jobs::EncryptBatch(request, stop, core::NowRunStamp, &run.reports);
            return run;
          },
          [state](BatchRun<jobs::BatchStatus> run) { EndBatch(state, std::move(run)); });
      break;
    case Tool::kBatchDecrypt:
      RunThenShow(
          s.window,
          [request = std::move(request), stop = s.stop.get_token()] {
            BatchRun<jobs::DecryptStatus> run;
            run.status = jobs::DecryptBatch(request, stop, core::NowRunStamp, &run.reports);
            return run;
          },
          [state](BatchRun<jobs::DecryptStatus> run) { EndBatch(state, std::move(run)); });
      break;
  }
}

QWidget* ShowReady(const std::shared_ptr<FileToolState>& state, const QString& run_text) {
  state->run = AddButton(*state->bottom, run_text, Qt::white);
  QObject::connect(state->run, &QPushButton::clicked, state->window, [state] { StartRun(state); });
  // Escape closes the window without running, as its close control does; the shortcut
  // goes with the run button, so a running window does not take it.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), state->run);
  escape->setContext(Qt::WindowShortcut);
  QObject::connect(escape, &QShortcut::activated, state->window, &QWidget::close);
  state->window->show();
  KeepOnTop(state->window);
  return state->window;
}

}  // namespace

void SetFileChooser(FileChooser chooser) {
  Chooser() = std::move(chooser);
}

QString InitialFolder(const fs::path& conf_dir) {
  const std::optional<std::u16string> line = formats::ReadInitialFolder(conf_dir);
  if (!line) {
    return QDir::currentPath();
  }
  std::error_code ec;
  if (line->empty() || !fs::is_directory(fs::path(*line), ec)) {
    return {};
  }
  return ToQString(*line);
}

QWidget* OpenSingleEncryptTool(const core::CipherParams& cipher, const fs::path& chosen,
                               const std::string& run_stamp) {
  auto state = NewToolWindow(Tool::kSingleEncrypt, cipher, {chosen});
  state->run_stamp = run_stamp;
  if (jobs::SplitPath(chosen).stem.empty()) {
    return ShowCancelled(state);
  }
  ShowNameAndKind(*state, chosen);
  state->last_blank = AddBlank(*state->top);
  return ShowReady(state, u"暗号化実行"_s);
}

QWidget* OpenBatchEncryptTool(const core::CipherParams& cipher, std::vector<fs::path> chosen) {
  auto state = NewToolWindow(Tool::kBatchEncrypt, cipher, std::move(chosen));
  if (state->paths.empty()) {
    return ShowCancelled(state);
  }
  if (state->paths.size() > jobs::kFileLimit) {
    return ShowTooManyFiles(state);
  }
  ShowCount(*state, u"選択された%1ファイルを暗号化します"_s);
  return ShowReady(state, u"暗号化実行"_s);
}

QWidget* OpenBatchDecryptTool(const core::CipherParams& cipher, std::vector<fs::path> chosen) {
  auto state = NewToolWindow(Tool::kBatchDecrypt, cipher, std::move(chosen));
  if (state->paths.empty()) {
    return ShowCancelled(state);
  }
  if (state->paths.size() > jobs::kFileLimit) {
    return ShowTooManyFiles(state);
  }
  if (state->paths.size() == 1) {
    if (!jobs::BaseName(jobs::SplitPath(state->paths.front()).stem)) {
      return ShowRefusal(
          state,
          {{{}, {}}, {u"Error"_s, kHeading}, {{}, {}}, {u"anファイルではありません"_s, kMessage}});
    }
    ShowNameAndKind(*state, state->paths.front());
  } else {
    ShowCount(*state, u"選択された%1ファイルを復号化します"_s);
  }
  return ShowReady(state, u"復号化実行"_s);
}

QWidget* _18emain(const std::string& tt, const fs::path& conf_dir) {
  const std::optional<core::CipherParams> cipher = core::DeriveCipherParams(tt);
  if (!cipher) {
    return nullptr;
  }
  const std::vector<fs::path> chosen = ChooseFiles(InitialFolder(conf_dir), false);
  const std::string run_stamp = core::NowRunStamp();  // the dialog has just closed
  return OpenSingleEncryptTool(*cipher, chosen.empty() ? fs::path() : chosen.front(), run_stamp);
}

QWidget* m18emain(const std::string& tt, const fs::path& conf_dir) {
  const std::optional<core::CipherParams> cipher = core::DeriveCipherParams(tt);
  if (!cipher) {
    return nullptr;
  }
  return OpenBatchEncryptTool(*cipher, ChooseFiles(InitialFolder(conf_dir), true));
}

QWidget* m18dmain(const std::string& tt, const fs::path& conf_dir) {
  const std::optional<core::CipherParams> cipher = core::DeriveCipherParams(tt);
  if (!cipher) {
    return nullptr;
  }
  return OpenBatchDecryptTool(*cipher, ChooseFiles(InitialFolder(conf_dir), true));
}

}  // namespace qevra::ui
