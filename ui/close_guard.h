// ui/close_guard.h
//
// Qt reports a window's close request (the window manager's close control, or close())
// only as an event. GuardClose turns that event into a plain function, so the main menu
// can ask its exit question without a QWidget subclass.
//
// UI thread only.
#pragma once

#include <functional>
#include <utility>

#include <QEvent>
#include <QObject>

namespace qevra::ui {

// Asks `allow_close()` whenever `window` is about to close; false keeps it open.
// The guard is a child of `window` and goes with it.
inline void GuardClose(QObject* window, std::function<bool()> allow_close) {
  class Guard final : public QObject {
   public:
    Guard(QObject* parent, std::function<bool()> allow)
        : QObject(parent), allow_(std::move(allow)) {}

   private:
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Close && !allow_()) {
        event->ignore();
        return true;
      }
      return QObject::eventFilter(watched, event);
    }
    std::function<bool()> allow_;
  };
  window->installEventFilter(new Guard(window, std::move(allow_close)));
}

}  // namespace qevra::ui
