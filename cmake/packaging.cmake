# Install rules and the Debian package.
#
# cmake --install puts qevra, its launcher qevra-launch and the command line qevra-cli (which
# finds the same user folder as the launcher) in bin, the shipped conf/ data
# in share/qevra/conf, the desktop entry in share/applications (it opens the file types
# but makes itself the default for none), KDE's service menu in share/kio/servicemenus and
# the icon, drawn from conf/favicon.ico, in the hicolor theme. The installation never holds a conf/tt.hed or
# conf/dpath.hed: the launcher runs qevra in the user's own folder, where they are made.
# cpack -G DEB wraps the same files as qevra_<version>_<arch>.deb.
include(GNUInstallDirs)

install(TARGETS qevra qevra-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/qevra-launch DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES
          ${PROJECT_SOURCE_DIR}/conf/favicon.ico
          ${PROJECT_SOURCE_DIR}/conf/readme.txt
          ${PROJECT_SOURCE_DIR}/conf/texteditor.txt
        DESTINATION ${CMAKE_INSTALL_DATADIR}/qevra/conf)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/qevra.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# Dolphin's right-click entries 「Qevraで暗号化」 and 「Qevraで復号化」 (KDE Frameworks 5.85 and later).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/qevra-servicemenu.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kio/servicemenus RENAME qevra.desktop)

# One PNG for each square picture in the .ico, remade whenever the icon changes.
find_program(QEVRA_CONVERT convert)
find_program(QEVRA_IDENTIFY identify)
if(QEVRA_CONVERT AND QEVRA_IDENTIFY)
  set(qevra_icon_dir ${CMAKE_CURRENT_BINARY_DIR}/icons/hicolor)
  set(qevra_icon_stamp ${CMAKE_CURRENT_BINARY_DIR}/icons/hicolor.stamp)
  add_custom_command(
    OUTPUT ${qevra_icon_stamp}
    COMMAND sh ${PROJECT_SOURCE_DIR}/packaging/ico_to_png.sh
            ${PROJECT_SOURCE_DIR}/conf/favicon.ico ${qevra_icon_dir}
    COMMAND ${CMAKE_COMMAND} -E touch ${qevra_icon_stamp}
    DEPENDS ${PROJECT_SOURCE_DIR}/conf/favicon.ico ${PROJECT_SOURCE_DIR}/packaging/ico_to_png.sh
    COMMENT "Drawing the PNG icons from conf/favicon.ico"
    VERBATIM)
  add_custom_target(qevra_icons ALL DEPENDS ${qevra_icon_stamp})
  install(DIRECTORY ${qevra_icon_dir} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
else()
  message(WARNING "ImageMagick (convert, identify) not found: the installation has no icon")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qevra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Qevra developers <qevra@example.org>" CACHE STRING
    "Maintainer field of the Debian package")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Turns text files, CSV tables and Word documents into digit strings and back")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Qevra encrypts the text of .txt files, CSV tables and Word documents, or a"
  "typed text, into strings of decimal digits with a key made at its first"
  "start, and decrypts them again. Its windows are in Japanese."
  "Start it from the desktop entry; qevra-cli runs the same jobs from scripts."
  "Each user's key file is"
  "~/.local/share/qevra/conf/tt.hed (under XDG_DATA_HOME when that is set);"
  "back it up: encrypted files decrypt only with it.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The run-time libraries come from dpkg-shlibdeps; Qt's xcb platform and ico image plugins
# are in libqt6gui6, which it finds. The windows are Japanese, so a Japanese font is needed,
# and Qt's own Japanese texts for its file dialogs and question boxes.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# expat from 2.5.0-1+deb12u2 on no longer scans an unfinished token again on every piece
# it is fed; the Word reader hands it each part in one call anyway.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-noto-cjk | fonts-japanese-gothic, qt6-translations-l10n, libexpat1 (>= 2.5.0-1+deb12u2)")
# Japanese is typed through an input method. Qt brings its ibus module itself; the fcitx5
# module is a package of its own.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fcitx5-frontend-qt6")
include(CPack)
