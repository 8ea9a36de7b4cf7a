// ui/accessibility.cc
//
// The accessible interfaces the program adds to Qt's: windows as windows, blank spacer
// labels hidden, and the announcement of a result.
#include "ui/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/widgets.h"

namespace qevra::ui {
namespace {

using namespace Qt::Literals::StringLiterals;

// Marks the label that AnnounceResult makes.
constexpr char kNotificationProperty[] = "qevra_notification";

// A blank spacer: a label as any other, but invisible to assistive technology, so that a
// screen reader's review of a window does not stop at empty lines.
class BlankInterface final : public QAccessibleWidget {
 public:
  explicit BlankInterface(QWidget* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.invisible = true;
    return state;
  }
};

bool IsBlank(const QLabel& label) {
  return label.text().trimmed().isEmpty() && label.accessibleName().isEmpty() &&
         label.pixmap().isNull() && label.movie() == nullptr;
}

// Asked before Qt's own factory (the last installed is asked first), for each class of
// an object from its own up; nullptr leaves the object to Qt.
QAccessibleInterface* ProgramInterface(const QString& class_name, QObject* object) {
  // A window built from a plain QWidget (the menu, the tool and result windows, the
  // text-entry window, the viewers) is a window, as a QMainWindow is: Qt would make it a
  // filler, and a screen reader takes no filler for the active window and drops the
  // focus events inside it.
  if (class_name == u"QWidget"_s) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget != nullptr && widget->isWindow() &&
        widget->metaObject() == &QWidget::staticMetaObject) {
      return new QAccessibleWidget(widget, QAccessible::Window);
    }
    return nullptr;
  }
  if (class_name != u"QLabel"_s) {
    return nullptr;
  }
  auto* label = qobject_cast<QLabel*>(object);
  if (label == nullptr) {
    return nullptr;
  }
  if (label->property(kNotificationProperty).toBool()) {
    return new QAccessibleWidget(label, QAccessible::Notification);
  }
  if (IsBlank(*label)) {
    return new BlankInterface(label);
  }
  return nullptr;
}

}  // namespace

void InstallAccessibleRoles() {
  static const bool installed = [] {
    QAccessible::installFactory(ProgramInterface);
    return true;
  }();
  (void)installed;
}

QString ScreenMessage(QWidget* tool_window) {
  QStringList parts;
  QVBoxLayout* top = TopStack(tool_window);
  for (int i = 0; top != nullptr && i < top->count(); ++i) {
    auto* label = qobject_cast<QLabel*>(top->itemAt(i)->widget());
    if (label != nullptr && !label->isHidden() && !label->text().trimmed().isEmpty()) {
      parts << MessageOf(label).simplified();  // a line feed reads as a space
    }
  }
  return parts.join(u' ');
}

void DescribeResult(QWidget* tool_window) {
  const QString message = ScreenMessage(tool_window);
  tool_window->setAccessibleDescription(message);
  QWidget* focus = tool_window->focusWidget();
  if (focus == nullptr || focus == tool_window) {
    return;
  }
  // The close button closes this window, where the menu's "終了" ends the program.
  const auto* button = qobject_cast<QPushButton*>(focus);
  const bool closes = button != nullptr && button->text() == u"終了"_s;
  focus->setAccessibleDescription(closes ? message + u"。この画面を閉じます"_s : message);
}

void AnnounceResult(QWidget* tool_window) {
  DescribeResult(tool_window);
  if (!tool_window->isVisible()) {
    return;
  }
  auto* note = new QLabel(tool_window);  // no text: nothing is painted
  note->setProperty(kNotificationProperty, true);
  // Named before it is shown: a screen reader speaks a notification as it appears.
  note->setAccessibleName(tool_window->windowTitle() + u' ' + ScreenMessage(tool_window));
  note->setGeometry(0, 0, 1, 1);
  note->show();
}

}  // namespace qevra::ui
