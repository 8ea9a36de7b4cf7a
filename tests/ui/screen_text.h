// tests/ui/screen_text.h
//
// What a person sees on a tool or result window, as text: the labels of the top stack
// from the top down (a blank is "", a double blank "\n"), then the buttons from the top
// down (two side by side from left to right) in brackets. Hidden widgets are left out. A
// label shows its message as it was given, without the line break that fitting it to the
// window may have added.
#pragma once

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include "ui/background.h"
#include "ui/label_fit.h"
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
      lines << ui::MessageOf(label);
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

// Why a label of a tool or result window is not shown whole: a line of it wider than the
// label or the label wider than the window, a label that reaches into the buttons below
// or out of the window, or a message broken in two that is not given the height of its
// lines. Empty when it is whole.
inline QString WhyNotWhole(const QLabel* label) {
  using namespace Qt::Literals::StringLiterals;
  QWidget* window = label->window();
  const QString name = u"\""_s + label->text() + u"\": "_s;
  for (const QString& line : label->text().split(u'\n')) {
    // QLabel's own measure may be a pixel or two under the advance: no glyph is lost there.
    if (QFontMetrics(label->font()).horizontalAdvance(line) > label->width() + 2) {
      return name + u"the line \""_s + line + u"\" is cut"_s;
    }
  }
  if (ui::MessageOf(label) != label->text() && label->height() < ui::NeededHeight(*label)) {
    return name + u"its lines do not fit its height"_s;  // a message broken in two
  }
  const QRect box = label->geometry();
  if (box.left() < 0 || box.right() >= window->width() || box.bottom() >= window->height()) {
    return name + u"reaches out of the window"_s;
  }
  QVBoxLayout* bottom = ui::BottomStack(window);
  for (int i = 0; bottom != nullptr && i < bottom->count(); ++i) {
    const QWidget* button = bottom->itemAt(i)->widget();
    if (button != nullptr && !button->isHidden() && box.bottom() >= button->y()) {
      return name + u"reaches into the button below"_s;
    }
  }
  return {};
}

// WhyNotWhole for every shown label of a tool or result window, once it is laid out; the
// first reason found, or empty.
inline QString FirstLabelNotWhole(QWidget* window) {
  window->layout()->activate();
  QVBoxLayout* top = ui::TopStack(window);
  for (int i = 0; i < top->count(); ++i) {
    auto* label = qobject_cast<QLabel*>(top->itemAt(i)->widget());
    if (label != nullptr && !label->isHidden() && !label->text().trimmed().isEmpty()) {
      if (QString why = WhyNotWhole(label); !why.isEmpty()) {
        return why;
      }
    }
  }
  return {};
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
