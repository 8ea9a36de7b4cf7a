// ui/widgets.cc
#include "ui/widgets.h"

#include <cmath>

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>

namespace qevra::ui {
namespace {

using namespace Qt::Literals::StringLiterals;

constexpr int kToolWidth = 300;
constexpr int kToolHeight = 150;
constexpr int kButtonPadding = 10;

// The stacks are found again by name, so a window needs no record of its own for them.
const QString kTopStackName = u"qevra_top_stack"_s;
const QString kBottomStackName = u"qevra_bottom_stack"_s;

}  // namespace

QString UseJapaneseDefaultFont() {
  const QStringList installed = QFontDatabase::families();
  for (const QString& family : {u"Noto Sans CJK JP"_s, u"IPAGothic"_s}) {
    if (installed.contains(family)) {
      QFont font = QApplication::font();  // keeps the default size
      font.setFamilies({family});
      QApplication::setFont(font);
      return family;
    }
  }
  return {};
}

QFont DefaultFont(int points, bool bold) {
  QFont font = QApplication::font();
  if (points > 0) {
    font.setPointSize(points);
  }
  font.setBold(bold);
  return font;
}

QSize TextUnits(const QFont& font, int chars, int lines) {
  const double zero = QFontMetricsF(font).horizontalAdvance(u'0');
  return {static_cast<int>(std::lround(chars * zero)), lines * QFontInfo(font).pixelSize()};
}

void SetColours(QWidget* widget, const QColor& background, const QColor& text) {
  QPalette palette = widget->palette();
  if (background.isValid()) {
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::Button, background);
  }
  if (text.isValid()) {
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
  }
  widget->setPalette(palette);
  // A button paints its own face in the Button colour; filling its whole rectangle as
  // well would show the colour at its rounded corners.
  if (qobject_cast<QAbstractButton*>(widget) == nullptr) {
    widget->setAutoFillBackground(background.isValid());
  }
}

QPoint CentredTopLeft(int width, int height) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    return {0, 0};
  }
  const QSize size = screen->size();
  return {static_cast<int>(size.width() / 2.0 - width / 2.0),
          static_cast<int>(size.height() / 2.0 - height / 2.0)};
}

void PlaceWindow(QWidget* window, int x, int y, int width, int height) {
  window->resize(width, height);
  window->move(x, y);
}

QWidget* MakeToolWindow(const QString& title) {
  auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowTitle(title);
  const QPoint corner = CentredTopLeft(kToolWidth, kToolHeight);
  PlaceWindow(window, corner.x(), corner.y(), kToolWidth, kToolHeight);
  window->setFixedSize(kToolWidth, kToolHeight);

  auto* outer = new QVBoxLayout(window);
  outer->setSizeConstraint(QLayout::SetNoConstraint);  // the window's size is fixed
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* top = new QVBoxLayout;
  top->setObjectName(kTopStackName);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(0);
  outer->addLayout(top);

  outer->addStretch(1);  // what the stacks leave free lies between them

  auto* bottom = new QVBoxLayout;
  bottom->setObjectName(kBottomStackName);
  bottom->setContentsMargins(kButtonPadding, kButtonPadding, kButtonPadding, kButtonPadding);
  bottom->setSpacing(2 * kButtonPadding);  // each button keeps its own padding
  outer->addLayout(bottom);
  return window;
}

QVBoxLayout* TopStack(QWidget* tool_window) {
  return tool_window->findChild<QVBoxLayout*>(kTopStackName);
}

QVBoxLayout* BottomStack(QWidget* tool_window) {
  return tool_window->findChild<QVBoxLayout*>(kBottomStackName);
}

QLabel* AddLabel(QVBoxLayout& stack, const QString& text, const LabelStyle& style) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(false);
  // Centred text in a label no wider than the window: a longer text is cut at both ends.
  label->setAlignment(Qt::AlignCenter);
  label->setFont(DefaultFont(style.points, style.bold));
  SetColours(label, style.background, style.color);
  stack.addWidget(label, 0, Qt::AlignHCenter);
  label->show();
  return label;
}

QLabel* AddBlank(QVBoxLayout& stack, int lines) {
  QLabel* blank = AddLabel(stack, lines >= 2 ? QString(lines - 1, u'\n') : QString());
  blank->setFixedHeight(TextUnits(blank->font(), 0, lines).height());
  return blank;
}

LabelStyle ErrorHeadingStyle() {
  return {.points = 20, .color = Qt::red, .background = Qt::yellow};
}

LabelStyle MessageStyle() {
  return {.points = 15};
}

LabelStyle RedMessageStyle() {
  return {.points = 15, .color = Qt::red};
}

void AddLines(QVBoxLayout& stack, std::initializer_list<ScreenLine> lines) {
  for (const ScreenLine& line : lines) {
    if (line.text.isNull()) {
      AddBlank(stack);
    } else {
      AddLabel(stack, line.text, line.style);
    }
  }
}

QPushButton* AddButton(QVBoxLayout& stack, const QString& text, const QColor& background) {
  auto* button = new QPushButton(text);
  button->setAutoDefault(true);  // Enter and Return press it, as Space does
  button->setFont(DefaultFont(0));
  SetColours(button, background, Qt::black);
  stack.insertWidget(0, button);  // above the buttons already there
  button->show();
  return button;
}

QPushButton* AddCloseButton(QVBoxLayout& stack, QWidget* window) {
  QPushButton* button = AddButton(stack, u"終了"_s, Qt::white);
  button->setMinimumWidth(TextUnits(button->font(), 20, 0).width());
  QObject::connect(button, &QPushButton::clicked, window, [window] { window->close(); });
  // Escape presses it while the window is active. Only a screen with a close button has
  // this shortcut: on a screen with a run button, Escape does nothing.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), button);
  escape->setContext(Qt::WindowShortcut);
  QObject::connect(escape, &QShortcut::activated, button, &QPushButton::click);
  // After a run, the run button that had the focus is gone: the focus goes here, so that
  // Space, Enter or Return close the window.
  const QWidget* focus = window->focusWidget();
  if (focus == nullptr || focus->isHidden()) {
    button->setFocus(Qt::OtherFocusReason);
  }
  return button;
}

void KeepOnTop(QWidget* window) {
  if (!window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
    const bool shown = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);  // hides a shown window
    if (shown) {
      window->show();
    }
  }
  window->raise();
  window->activateWindow();
}

}  // namespace qevra::ui
