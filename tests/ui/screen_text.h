// tests/ui/screen_text.h
//
// What a person sees on a tool or result window, as text: the labels of the top stack
// from the top down (a blank is "", a double blank "\n"), then the buttons from the top
// down in brackets. Hidden widgets are left out.
#pragma once

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include "ui/widgets.h"

namespace qevra::testing_support {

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
  QStringList buttons;  // the layout holds them from the top down
  for (int i = 0; i < bottom->count(); ++i) {
    auto* button = qobject_cast<QPushButton*>(bottom->itemAt(i)->widget());
    if (button != nullptr && !button->isHidden()) {
      buttons << u"["_s + button->text() + u"]"_s;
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
