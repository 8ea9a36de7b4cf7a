// ui/button_row.cc
//
// Putting a second button beside a result window's close button.
#include "ui/button_row.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/widgets.h"

namespace qevra::ui {

namespace {

constexpr int kButtonPadding = 10;  // as around every button of the bottom stack

}  // namespace

QPushButton* AddButtonBeside(QVBoxLayout& stack, QPushButton* close, const QString& text,
                             const QColor& background) {
  const int index = stack.indexOf(close);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2 * kButtonPadding);  // each button keeps its own padding
  stack.removeWidget(close);
  stack.insertLayout(index < 0 ? stack.count() : index, row);

  // AddButton builds it like every other button; it then moves into the row.
  QPushButton* button = AddButton(stack, text, background);
  stack.removeWidget(button);
  for (QPushButton* b : {button, close}) {
    b->setMinimumWidth(0);  // half the width each, whatever width they asked for
    row->addWidget(b, 1);
    b->show();
  }
  QWidget::setTabOrder(button, close);
  return button;
}

}  // namespace qevra::ui
