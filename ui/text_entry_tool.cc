// ui/text_entry_tool.cc
#include "ui/tools.h"

namespace qevra::ui {

QWidget* mt18emain(const std::string& /*tt*/) { return nullptr; }

}  // namespace qevra::ui
