# The desktop integration files and the release archive.
#
# <build>/desktop/ holds what install.sh puts beside the program folder: the
# desktop entry, the AppStream metainfo (with the configured home page) and
# the hicolor icons. The archive (`cmake --build <build> --target package`)
# carries the whole program folder as sleevefind/, install.sh and desktop/.

set(SLEEVEFIND_APP_ID example.sleevefind.SleeveFind)
set(SLEEVEFIND_DESKTOP_DIR ${CMAKE_BINARY_DIR}/desktop)
set(_desktop_src ${PROJECT_SOURCE_DIR}/desktop)

# The home page is the update server's base address followed by this page.
set(SLEEVEFIND_HOME_PAGE "${SLEEVEFIND_UPDATE_SERVER}index.php?program=sleevefind")
set(SLEEVEFIND_SCREENSHOT_BASE "${SLEEVEFIND_UPDATE_SERVER}screenshots/")

# configure_file re-runs CMake when a source changes, so the copies stay current.
configure_file(${_desktop_src}/${SLEEVEFIND_APP_ID}.desktop
               ${SLEEVEFIND_DESKTOP_DIR}/${SLEEVEFIND_APP_ID}.desktop COPYONLY)
configure_file(${_desktop_src}/${SLEEVEFIND_APP_ID}.metainfo.xml.in
               ${SLEEVEFIND_DESKTOP_DIR}/${SLEEVEFIND_APP_ID}.metainfo.xml @ONLY)
foreach(size 16 32 48 64 128 256)
  configure_file(${_desktop_src}/icons/sleevefind-${size}.png
                 ${SLEEVEFIND_DESKTOP_DIR}/icons/hicolor/${size}x${size}/apps/${SLEEVEFIND_APP_ID}.png COPYONLY)
endforeach()
configure_file(${_desktop_src}/icons/sleevefind.svg
               ${SLEEVEFIND_DESKTOP_DIR}/icons/hicolor/scalable/apps/${SLEEVEFIND_APP_ID}.svg COPYONLY)

# The program folder is taken whole at packing time, whatever the build put
# there; only what a run of the programs leaves behind stays out.
install(DIRECTORY ${SLEEVEFIND_DIST_DIR}/ DESTINATION sleevefind USE_SOURCE_PERMISSIONS
        PATTERN SleeveFind.ini EXCLUDE
        PATTERN install-manifest.txt EXCLUDE
        PATTERN Updater.tmp EXCLUDE
        PATTERN *.updating EXCLUDE
        PATTERN work EXCLUDE)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/install.sh DESTINATION .)
install(DIRECTORY ${SLEEVEFIND_DESKTOP_DIR}/ DESTINATION desktop)

set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_NAME sleevefind)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Jonas 'Vesko' Pelt")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Finds, previews and saves scanned covers of CDs, films and game discs")
set(CPACK_PACKAGE_FILE_NAME sleevefind-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
