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
# The compilers' notes in .comment serve nobody in an installed program.
if(CMAKE_OBJCOPY)
  foreach(program ${kvor_programs})
    install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")")
  endforeach()
endif()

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
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The packager names the maintainer; the default is an address lintian accepts.
set(KVOR_PACKAGE_MAINTAINER "the KVOR authors <kvor@example.org>" CACHE STRING
    "Maintainer of the Debian package: Name <address>")
set(KVOR_PACKAGE_RELEASE 1 CACHE STRING "Debian revision of the package")
set(KVOR_DEBIAN_VERSION ${KVOR_VERSION_TEXT}-${KVOR_PACKAGE_RELEASE})
# The upstream changelog and the package's own, compressed as the Debian policy asks.
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.Debian.in
               ${PROJECT_BINARY_DIR}/packaging/changelog.Debian @ONLY)
if(KVOR_GZIP)
  set(kvor_changelogs ${PROJECT_BINARY_DIR}/packaging/changelog.gz
                      ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz)
  add_custom_command(OUTPUT ${kvor_changelogs}
    COMMAND ${KVOR_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/CHANGELOG.md
            > ${PROJECT_BINARY_DIR}/packaging/changelog.gz
    COMMAND ${KVOR_GZIP} -9 -n -c ${PROJECT_BINARY_DIR}/packaging/changelog.Debian
            > ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_BINARY_DIR}/packaging/changelog.Debian
    VERBATIM)
  add_custom_target(kvor_changelogs ALL DEPENDS ${kvor_changelogs})
  install(FILES ${kvor_changelogs} DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME kvor)
set(CPACK_PACKAGE_VERSION ${KVOR_VERSION_TEXT})
set(CPACK_PACKAGE_VENDOR "KVOR")
set(CPACK_PACKAGE_CONTACT "${KVOR_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KVOR_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KVOR_PACKAGE_RELEASE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Measuring station program over a serial line, with a station simulator")
# The extended description (CPack puts the summary before it), wrapped
# below 80 columns as lintian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "KVOR runs a measuring station with 16 analogue inputs on a serial line:\n\
channels, formulas, calibration, data files, graphs and exports, in a\n\
640 x 480 window.\n\
.\n\
kvor-station simulates the station on a pseudo-terminal; kvor-export turns\n\
data files into text, QUATTRO, dBASE III and CSV tables.")
# The DEB generator installs under /usr by itself; a prefix set here would
# also root the source archive at kvor-<version>/usr.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The libraries the programs link (SDL2, libpng, the C++ runtime) as found by
# dpkg-shlibdeps on the build machine.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# kvor-report draws its text in DejaVu Sans (another font stands in without it).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
# The package carries no debug information (the default build keeps it).
set(CPACK_STRIP_FILES ON)
# The source archive: the repository's own files under kvor-<version>/
# (git archive, see the kvor_source_archive target), never the build trees.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME kvor-${KVOR_VERSION_TEXT})
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/\\\\.git$" "/build[^/]*/" "/_CPack_Packages/"
    "\\\\.deb$" "\\\\.tar\\\\.gz$" "/demo-shots/" "/fuzz/corpus-")
include(CPack)

find_program(KVOR_GIT git)
if(KVOR_GIT AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  add_custom_target(kvor_source_archive
    COMMAND ${KVOR_GIT} -C ${PROJECT_SOURCE_DIR} archive --format=tar.gz
            --prefix=kvor-${KVOR_VERSION_TEXT}/
            -o ${PROJECT_BINARY_DIR}/kvor-${KVOR_VERSION_TEXT}.tar.gz HEAD
    COMMENT "kvor-${KVOR_VERSION_TEXT}.tar.gz from the committed files"
    VERBATIM)
endif()
