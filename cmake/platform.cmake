# Platform code lives in files of its own, <name>_posix.cc and <name>_windows.cc (and
# <name>_posix_test.cc, <name>_windows_test.cc); each pair shares one header,
# <name>.h. Every library and test binary takes its sources through
# qevra_platform_sources, which keeps the files of the platform it is built for.
if(WIN32)
  set(QEVRA_PLATFORM windows)
  set(QEVRA_OTHER_PLATFORM posix)
else()
  set(QEVRA_PLATFORM posix)
  set(QEVRA_OTHER_PLATFORM windows)
endif()

# qevra_platform_sources(<var> <pattern> [EXCLUDE <file>...]): the files of the current
# folder that match <pattern> ("*.cc", "*_test.cc" or a path with one), sorted, without
# the other platform's and without the files named after EXCLUDE.
function(qevra_platform_sources out pattern)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
  list(FILTER found EXCLUDE REGEX "_${QEVRA_OTHER_PLATFORM}(_test)?\\.cc$")
  foreach(name IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM found ${CMAKE_CURRENT_SOURCE_DIR}/${name})
  endforeach()
  list(SORT found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()
