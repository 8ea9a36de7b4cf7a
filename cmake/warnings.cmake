# Warning sets shared by every target of ours.
add_library(qevra_warnings INTERFACE)
target_compile_options(qevra_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual
  # C++20 designated initializers may leave out members that have defaults; GCC 12 warns anyway.
  -Wno-missing-field-initializers
  $<$<BOOL:${QEVRA_WERROR}>:-Werror>)

# core/ and cipher/: ranks, counts and digits, where a silent narrowing is a wrong digit.
add_library(qevra_arithmetic INTERFACE)
target_compile_options(qevra_arithmetic INTERFACE -Wconversion -Wsign-conversion)

# ui/: no implicit conversions between QString and 8-bit strings.
add_library(qevra_qt_strict INTERFACE)
target_compile_definitions(qevra_qt_strict INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_KEYWORDS QT_NO_URL_CAST_FROM_STRING
  QT_DISABLE_DEPRECATED_BEFORE=0x060400)
