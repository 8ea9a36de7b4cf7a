// ui/widgets.cc
//
// The shared window builders: the Japanese fonts of each platform, text-unit sizes, the
// coloured buttons in the Fusion style, placement, and bringing windows to the front.
// Messages are fitted to their windows by ui/label_fit.h.
#include "ui/widgets.h"

#include <algorithm>
#include <cmath>

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QStyleFactory>
#include <QTranslator>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

#include "ui/label_fit.h"

namespace qevra::ui {
namespace {

using namespace Qt::Literals::StringLiterals;

constexpr int kToolWidth = 300;
constexpr int kToolHeight = 150;
constexpr int kButtonPadding = 10;

// The stacks are found again by name, so a window needs no record of its own for them.
const QString kTopStackName = u"qevra_top_stack"_s;
const QString kBottomStackName = u"qevra_bottom_stack"_s;
// The text a fitted label was given; set only where fitting changed the text.
constexpr char kMessageProperty[] = "qevra_message";

// The height that a label added now to `stack` may take: the window's height less the
// labels already in the stack and the buttons (or, with none yet, the room of one).
int RoomBelow(QVBoxLayout& stack, QWidget* window) {
  QVBoxLayout* bottom = BottomStack(window);
  int buttons = bottom != nullptr ? bottom->sizeHint().height() : 0;
  if (bottom == nullptr || bottom->isEmpty()) {
    QPushButton probe(u"0"_s);
    probe.setFont(DefaultFont(0));
    buttons = probe.sizeHint().height() + 2 * kButtonPadding;
  }
  return window->height() - buttons - (stack.isEmpty() ? 0 : stack.sizeHint().height());
}

}  // namespace

bool UseJapaneseQtTexts() {
  auto* translator = new QTranslator(qApp);
  if (!translator->load(u"qtbase_ja"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

QString UseJapaneseDefaultFont() {
  const QStringList installed = QFontDatabase::families();
  // Windows's own Japanese interface fonts first, then those of Linux.
  for (const QString& family : {u"Yu Gothic UI"_s, u"Meiryo UI"_s, u"MS UI Gothic"_s,
                                u"Noto Sans CJK JP"_s, u"IPAGothic"_s}) {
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
  } else if (background.isValid()) {
    // The Windows styles draw push buttons in the system's colours whatever the palette
    // says; Fusion (the default style on Linux) paints the face in the Button colour.
    static QStyle* const fusion = [] {
      QStyle* style = QStyleFactory::create(u"Fusion"_s);
      if (style != nullptr) {
        style->setParent(qApp);
      }
      return style;
    }();
    if (fusion != nullptr && widget->style()->name() != fusion->name()) {
      widget->setStyle(fusion);
    }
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
  if (QWidget* window = stack.parentWidget(); window != nullptr && !text.trimmed().isEmpty()) {
    FitLabel(label, text, style.points, style.bold, window->width(), RoomBelow(stack, window));
    if (label->text() != text) {
      label->setProperty(kMessageProperty, text);
    }
  }
  stack.addWidget(label, 0, Qt::AlignHCenter);
  label->show();
  return label;
}

QString MessageOf(const QLabel* label) {
  const QVariant given = label->property(kMessageProperty);
  return given.isValid() ? given.toString() : label->text();
}

QString ShortenInMiddle(const QString& name, const QFontMetrics& metrics, int room) {
  if (metrics.horizontalAdvance(name) <= room) {
    return name;
  }
  // The end keeps up to three fifths of the room, the start what is left beside "…".
  const QString ellipsis = u"…"_s;
  qsizetype tail = 0;
  while (tail < name.size() && metrics.horizontalAdvance(name.right(tail + 1)) <= room * 3 / 5) {
    ++tail;
  }
  if (tail < name.size() && name.at(name.size() - tail - 1).isHighSurrogate()) {
    --tail;  // never half a character
  }
  const int head_room = room - metrics.horizontalAdvance(ellipsis + name.right(tail));
  qsizetype head = 0;
  while (head < name.size() - tail && metrics.horizontalAdvance(name.left(head + 1)) <= head_room) {
    ++head;
  }
  if (head > 0 && name.at(head - 1).isHighSurrogate()) {
    --head;
  }
  return name.left(head) + ellipsis + name.right(tail);
}

QLabel* AddFileNameLabel(QVBoxLayout& stack, const QString& prefix, const QString& name,
                         const QString& whole) {
  const QFontMetrics metrics(DefaultFont(0));
  const int width = stack.parentWidget() != nullptr ? stack.parentWidget()->width() : kToolWidth;
  const int room = width - metrics.horizontalAdvance(prefix);
  QLabel* label = AddLabel(stack, prefix + ShortenInMiddle(name, metrics, room));
  label->setToolTip(whole);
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
  // Escape presses it while the window is active.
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

namespace {

void SetStaysOnTop(QWidget* window) {
  if (!window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
    const bool shown = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);  // hides a shown window
    if (shown) {
      window->show();
    }
  }
}

}  // namespace

void KeepOnTop(QWidget* window) {
  SetStaysOnTop(window);
  window->raise();
  window->activateWindow();
}

void RaiseWithoutActivating(QWidget* window) {
  window->setAttribute(Qt::WA_ShowWithoutActivating);
  SetStaysOnTop(window);
  window->raise();
  // A result that comes while a question is open must not cover it.
  if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != window) {
    modal->raise();
  }
}

void KeepAboveToolWindows(QWidget* dialog) {
  dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

}  // namespace qevra::ui
