# Installation on a Linux desktop (`cmake --install`) and the Debian package (`cpack`).
#
# Everything lands in the standard places below the prefix: the program in bin/, its desktop entry
# in share/applications/, the icon in the hicolor theme under share/icons/, the AppStream metainfo
# in share/metainfo/, the manual page in share/man/man6/, the licence and the changelog in
# share/doc/kovra/.

include(GNUInstallDirs)

set(KOVRA_APP_ID io.github.kovra.Kovra)

if(KOVRA_TOOLS)
    add_subdirectory(${CMAKE_SOURCE_DIR}/tools/icon ${CMAKE_BINARY_DIR}/tools/icon)
endif()

install(TARGETS kovra RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/${KOVRA_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/${KOVRA_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/icons/hicolor
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
        FILES_MATCHING PATTERN "*.png")
# The manual page and the changelog, compressed as Debian wants them (-n: no name or time stamp, so the
# files are the same at every build).
set(KOVRA_GZIPPED "")
foreach(_pair "data/kovra.6|kovra.6.gz" "data/changelog|changelog.gz")
    string(REPLACE "|" ";" _pair "${_pair}")
    list(GET _pair 0 _source)
    list(GET _pair 1 _output)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${_output}
        COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/${_source} > ${CMAKE_BINARY_DIR}/${_output}
        DEPENDS ${CMAKE_SOURCE_DIR}/${_source} VERBATIM)
    list(APPEND KOVRA_GZIPPED ${CMAKE_BINARY_DIR}/${_output})
endforeach()
add_custom_target(kovra_docs ALL DEPENDS ${KOVRA_GZIPPED})
install(FILES ${CMAKE_BINARY_DIR}/kovra.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Debian keeps the licence under this name; elsewhere it does no harm.
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

# The Debian package. The typefaces are built into the program, so no font package is needed;
# the libraries it links are found by dpkg-shlibdeps (package dpkg-dev).
set(KOVRA_PACKAGE_MAINTAINER "Kovra developers <kovra@users.noreply.github.com>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kovra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kovra developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Front end of the Kovra flight-combat simulation")
# Lines of the long description stay within 80 columns, as Debian wants them.
set(CPACK_PACKAGE_DESCRIPTION
    "A picture-based menu for the Kovra flight-combat simulation: the scenario\n\
briefing, the controls reference, the two flyable craft with their bases and\n\
printable cockpit diagrams. It starts the simulator fly.exe from the Wine\n\
prefix with the chosen craft, through wine when it is a Windows program.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)

set(CPACK_DEBIAN_PACKAGE_NAME kovra)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KOVRA_PACKAGE_MAINTAINER})
# Not "games": Debian keeps that section for programs installed in /usr/games, and this one is the
# front end that starts the game, installed in /usr/bin with the other desktop programs.
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The print library is opened at run time, so dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcups2")
# wine only matters for a simulator that is a Windows program.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wine")

include(CPack)
