// tests/ui/platform_test.cc
//
// The window-system choice: X11 wherever an X display is there and the user chose
// nothing, with Wayland as the fallback on a Wayland desktop; the user's choice, by
// variable or by argument, always kept.
#include "ui/platform.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QTest>

namespace qevra::ui {
namespace {

// Sets or unsets environment variables for the life of the object, then puts them back.
class ScopedVariables {
 public:
  ScopedVariables(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name);
      saved_.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
      if (value != nullptr) {
        ::setenv(name, value, 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  ~ScopedVariables() {
    for (const auto& [name, value] : saved_) {
      if (value.has_value()) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  ScopedVariables(const ScopedVariables&) = delete;
  ScopedVariables& operator=(const ScopedVariables&) = delete;

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

}  // namespace

class PlatformTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void TheDecisionTable() {
    constexpr struct {
      const char* rule;
      std::string_view qt_qpa_platform;
      bool platform_argument;
      std::string_view display;
      std::string_view wayland_display;
      std::string_view chosen;  // empty: Qt's own choice, or the user's, is kept
    } kCases[] = {
        {"a Wayland desktop with XWayland", "", false, ":0", "wayland-0", "xcb;wayland"},
        {"an X11 desktop", "", false, ":0", "", "xcb"},
        {"Wayland without XWayland", "", false, "", "wayland-0", ""},
        {"no display at all", "", false, "", "", ""},
        {"the user chose Wayland", "wayland", false, ":0", "wayland-0", ""},
        {"the user chose offscreen", "offscreen", false, ":0", "", ""},
        {"the user chose by argument", "", true, ":0", "wayland-0", ""},
    };
    for (const auto& c : kCases) {
      const std::optional<std::string> chosen =
          ChoosePlatform({.qt_qpa_platform = std::string(c.qt_qpa_platform),
                          .platform_argument = c.platform_argument,
                          .display = std::string(c.display),
                          .wayland_display = std::string(c.wayland_display)});
      QVERIFY2(chosen.value_or("") == c.chosen, c.rule);
    }
  }

  // The command line handed to Qt: "-platform <choice>" after the program's name, the
  // user's arguments after it, and a null pointer at the end; nothing added where the
  // user chose.
  void TheCommandLineCarriesTheChoice() {
    const struct {
      const char* rule;
      const char* qt_qpa_platform;  // nullptr: unset
      const char* display;
      const char* wayland_display;
      std::vector<std::string> args;
      std::vector<std::string> handed;
    } cases[] = {
        {"Wayland desktop",
         nullptr,
         ":1",
         "wayland-1",
         {"qevra", "-style", "fusion"},
         {"qevra", "-platform", "xcb;wayland", "-style", "fusion"}},
        {"X11 desktop", nullptr, ":1", nullptr, {"qevra"}, {"qevra", "-platform", "xcb"}},
        {"empty variable counts as unset",
         "",
         ":1",
         nullptr,
         {"qevra"},
         {"qevra", "-platform", "xcb"}},
        {"the variable is kept", "wayland", ":1", "wayland-1", {"qevra"}, {"qevra"}},
        {"the argument is kept",
         nullptr,
         ":1",
         "wayland-1",
         {"qevra", "--platform", "wayland"},
         {"qevra", "--platform", "wayland"}},
        {"no X display", nullptr, nullptr, "wayland-1", {"qevra"}, {"qevra"}},
    };
    for (const auto& c : cases) {
      const ScopedVariables env{{"QT_QPA_PLATFORM", c.qt_qpa_platform},
                                {"DISPLAY", c.display},
                                {"WAYLAND_DISPLAY", c.wayland_display}};
      std::vector<std::string> args = c.args;
      std::vector<char*> argv;
      for (std::string& arg : args) {
        argv.push_back(arg.data());
      }
      std::string storage;
      const std::vector<char*> handed =
          ArgumentsWithPlatform(static_cast<int>(argv.size()), argv.data(), storage);
      QVERIFY2(!handed.empty() && handed.back() == nullptr, c.rule);
      std::vector<std::string> got;
      for (std::size_t i = 0; i + 1 < handed.size(); ++i) {
        got.emplace_back(handed[i]);
      }
      QVERIFY2(got == c.handed, c.rule);
    }
  }
};

}  // namespace qevra::ui

QTEST_APPLESS_MAIN(qevra::ui::PlatformTest)
#include "platform_test.moc"
