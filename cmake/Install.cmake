# Installation (cmake --install) and the Debian package (cpack -G DEB).

include(GNUInstallDirs)

if(PROJECT_VERSION)
  set(KVOR_VERSION_TEXT ${PROJECT_VERSION})
else()
  set(KVOR_VERSION_TEXT 0.0.0)
endif()
# kvor --version and kvor-station --version.
target_compile_definitions(kvor_platform PRIVATE KVOR_VERSION="${KVOR_VERSION_TEXT}")

set(kvor_programs kvor kvor-station)
if(TARGET kvor-export)
  list(APPEND kvor_programs kvor-export)
endif()
if(TARGET kvor-gateway)
  list(APPEND kvor_programs kvor-gateway)
  # The service is installed, not enabled.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/kvor-gateway.service
          DESTINATION lib/systemd/system)
endif()
if(TARGET kvor-report)
  list(APPEND kvor_programs kvor-report)
endif()
install(TARGETS ${kvor_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${PROJECT_SOURCE_DIR}/packaging/kvor.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/kvor.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(kvor_man_pages ${PROJECT_SOURCE_DIR}/man/kvor.1 ${PROJECT_SOURCE_DIR}/man/kvor-station.1)
if(EXISTS ${PROJECT_SOURCE_DIR}/man/kvor-export.1)
  list(APPEND kvor_man_pages ${PROJECT_SOURCE_DIR}/man/kvor-export.1)
endif()
if(TARGET kvor-gateway)
  list(APPEND kvor_man_pages ${PROJECT_SOURCE_DIR}/man/kvor-gateway.1)
endif()
if(EXISTS ${PROJECT_SOURCE_DIR}/man/kvor-report.1)
  list(APPEND kvor_man_pages ${PROJECT_SOURCE_DIR}/man/kvor-report.1)
endif()
# Manual pages are installed compressed, as the Debian policy asks, where gzip exists.
find_program(KVOR_GZIP gzip)
if(KVOR_GZIP)
  set(kvor_man_installed "")
  foreach(page ${kvor_man_pages})
    get_filename_component(name ${page} NAME)
    set(out ${PROJECT_BINARY_DIR}/man/${name}.gz)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${KVOR_GZIP} -9 -n -c ${page} > ${out}
      DEPENDS ${page} VERBATIM)
    list(APPEND kvor_man_installed ${out})
  endforeach()
  add_custom_target(kvor_man_pages ALL DEPENDS ${kvor_man_installed})
  install(FILES ${kvor_man_installed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${kvor_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME kvor)
set(CPACK_PACKAGE_VERSION ${KVOR_VERSION_TEXT})
set(CPACK_PACKAGE_VENDOR "KVOR")
set(CPACK_PACKAGE_CONTACT "KVOR maintainers <kvor@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Measuring station program over a serial line, with a station simulator")
set(CPACK_PACKAGE_DESCRIPTION
    "KVOR runs a measuring station with 16 analogue inputs on a serial line: channels,\n\
formulas, calibration, data files, graphs and exports, in a 640 x 480 window.\n\
kvor-station simulates the station on a pseudo-terminal.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The libraries the programs link (SDL2, libpng, the C++ runtime) as found by
# dpkg-shlibdeps on the build machine.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# kvor-report draws its text in DejaVu Sans (another font stands in without it).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
# The package carries no debug information (the default build keeps it).
set(CPACK_STRIP_FILES ON)
include(CPack)
