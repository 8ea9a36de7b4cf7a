// ui/background.cc
//
// The thread pool the tools' work runs on.
#include "ui/background.h"

namespace qevra::ui {

QThreadPool& ToolThreads() {
  static QThreadPool* const pool = [] {
    auto* p = new QThreadPool;  // lives as long as the process: main() waits on it last
    p->setMaxThreadCount(256);
    return p;
  }();
  return *pool;
}

}  // namespace qevra::ui
