# What `cmake --install` puts where, and the Debian package built from it
# with `cpack -G DEB`.
include(GNUInstallDirs)

foreach(_program qvl qvl-setserial qvlctl)
  if(TARGET ${_program})
    install(TARGETS ${_program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The theme icons come from the pixel arrays the program is built with.
if(TARGET qvl AND NOT CMAKE_CROSSCOMPILING)
  add_executable(export_icons tools/icons/export_icons.cpp views/generated/icon_data.cpp)
  target_include_directories(export_icons PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(export_icons PRIVATE qvl_wx)
  set(_qvl_icon_dir ${PROJECT_BINARY_DIR}/icons/hicolor)
  add_custom_command(OUTPUT ${_qvl_icon_dir}/256x256/apps/qvl.png
                     COMMAND export_icons ${_qvl_icon_dir}
                     DEPENDS export_icons
                     COMMENT "Exporting the theme icons")
  add_custom_target(theme_icons ALL DEPENDS ${_qvl_icon_dir}/256x256/apps/qvl.png)
  install(DIRECTORY ${_qvl_icon_dir}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
endif()

install(FILES data/qvl.desktop data/qvl-setserial.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/com.korvane.qvl.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Manual pages are installed gzip-compressed, as Debian expects them.
file(GLOB _qvl_manpages ${PROJECT_SOURCE_DIR}/data/*.1)
set(_qvl_manpages_gz)
foreach(_page IN LISTS _qvl_manpages)
  get_filename_component(_name ${_page} NAME)
  set(_gz ${PROJECT_BINARY_DIR}/man/${_name}.gz)
  add_custom_command(OUTPUT ${_gz}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
                     COMMAND gzip -9nc ${_page} > ${_gz}
                     DEPENDS ${_page} VERBATIM)
  list(APPEND _qvl_manpages_gz ${_gz})
endforeach()
add_custom_target(manpages ALL DEPENDS ${_qvl_manpages_gz})
install(FILES ${_qvl_manpages_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(DIRECTORY docs/guide/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/guide OPTIONAL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qvl)
set(CPACK_PACKAGE_VENDOR KORVANE)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "baud-rate alias editor for FTDI USB-serial converters")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"baud-rate alias editor for FTDI USB-serial converters
 Quenvil for FTDI Chips (qvl) edits the 64-byte table in which the FTDI
 driver assigns a clock divisor to each standard baud rate, so that a
 standard rate becomes an alias for a non-standard one. It lists the
 connected converters, shows the table as a grid and a hex dump, converts
 typed rates into divisors, saves, undoes and restores the factory table.
 .
 The package also holds qvl-setserial, which sets a custom divisor with
 setserial and writes a matching udev rule, and qvlctl, a command-line
 tool for scripts.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "KORVANE qvl team <qvl@korvane.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "setserial, wx3.2-i18n")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
