// ui/background.h
//
// The one way work leaves the UI thread and comes back.
#pragma once

#include <type_traits>
#include <utility>

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace qevra::ui {

// Threads for tool runs: one per running tool window, never a queue (the global pool is
// capped at the core count, so a third window's run would wait). main() waits for them
// after the event loop ends, so a run's file in hand is finished before the process exits.
QThreadPool& ToolThreads();

// Runs `work()` on a ToolThreads() thread, then `done(result)` on the thread of `owner`
// (the UI thread). If `owner` is destroyed first, `done` is dropped and `work` still runs
// to its end: `work` must own copies of everything it reads and never touch a widget.
template <typename Work, typename Done>
void RunThenShow(QObject* owner, Work work, Done done) {
  using Result = std::invoke_result_t<Work&>;
  auto* watcher = new QFutureWatcher<Result>(owner);  // dies with `owner`
  QObject::connect(watcher, &QFutureWatcherBase::finished, owner,
                   [watcher, done = std::move(done)]() mutable {
                     done(watcher->result());
                     watcher->deleteLater();
                   });
  watcher->setFuture(QtConcurrent::run(&ToolThreads(), std::move(work)));
}

}  // namespace qevra::ui
