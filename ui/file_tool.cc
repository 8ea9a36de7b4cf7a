// ui/file_tool.cc
#include "ui/tools.h"

namespace qevra::ui {

QWidget* _18emain(const std::string& /*tt*/) { return nullptr; }
QWidget* m18emain(const std::string& /*tt*/) { return nullptr; }
QWidget* m18dmain(const std::string& /*tt*/) { return nullptr; }

}  // namespace qevra::ui
