// tests/ui/screen_text.h
//
// What a person sees on a tool or result window, as text: the labels of the top stack
// from the top down (a blank is "", a double blank "\n"), then the buttons from the top
// down (two side by side from left to right) in brackets. Hidden widgets are left out.
#pragma once

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include "ui/background.h"
#include "ui/widgets.h"

// A failed check names its table row and the condition that did not hold.
#define CHECK_ROW(condition, rule) \
  QVERIFY2((condition),            \
           qPrintable(QString::fromUtf8(rule) + u": "_s + QString::fromUtf8(#condition)))

namespace qevra::testing_support {

// Closes every window, lets the closed ones go, and waits for the runs they had started.
// False when a run did not end in time.
inline bool CloseAllWindows() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    w->close();  // tool windows and viewers delete themselves
  }
  const bool runs_ended = ui::ToolThreads().waitForDone(30000);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return runs_ended;
}

inline QStringList ScreenText(QWidget* window) {
  using namespace Qt::Literals::StringLiterals;
  QStringList lines;
  QVBoxLayout* top = ui::TopStack(window);
  for (int i = 0; i < top->count(); ++i) {
    auto* label = qobject_cast<QLabel*>(top->itemAt(i)->widget());
    if (label != nullptr && !label->isHidden()) {
      lines << label->text();
    }
  }
  QVBoxLayout* bottom = ui::BottomStack(window);
  QStringList buttons;  // the layout holds them from the top down, a row left to right
  const auto add_button = [&](QLayoutItem* item) {
    auto* button = qobject_cast<QPushButton*>(item->widget());
    if (button != nullptr && !button->isHidden()) {
      buttons << u"["_s + button->text() + u"]"_s;
    }
  };
  for (int i = 0; i < bottom->count(); ++i) {
    if (QLayout* row = bottom->itemAt(i)->layout()) {
      for (int j = 0; j < row->count(); ++j) {
        add_button(row->itemAt(j));
      }
    } else {
      add_button(bottom->itemAt(i));
    }
  }
  return lines + buttons;
}

// The visible top-level windows titled `title`.
inline QList<QWidget*> WindowsTitled(const QString& title) {
  QList<QWidget*> found;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->windowTitle() == title) {
      found << w;
    }
  }
  return found;
}

}  // namespace qevra::testing_support
