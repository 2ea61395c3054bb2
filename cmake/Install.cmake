# Installation on a Linux desktop (`cmake --install`) and the Debian package (`cpack`).
#
# Everything lands in the standard places below the prefix: the program in bin/, its desktop entry
# in share/applications/, the icon in the hicolor theme under share/icons/, the AppStream metainfo
# in share/metainfo/ and the licence in share/doc/kovra/.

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
set(CPACK_PACKAGE_DESCRIPTION
    "A picture-based menu for the Kovra flight-combat simulation: the scenario briefing, the \
controls reference, the two flyable craft with their bases and printable cockpit diagrams. \
It starts the simulator fly.exe from the Wine prefix with the chosen craft, through wine when it \
is a Windows program.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)

set(CPACK_DEBIAN_PACKAGE_NAME kovra)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KOVRA_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The print library is opened at run time, so dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcups2")
# wine only matters for a simulator that is a Windows program.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wine")

include(CPack)
