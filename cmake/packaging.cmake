# The Debian package that users install and that the updater downloads:
# `cmake --build <dir> --target package`. The program goes to /usr/bin, its data to
# /usr/share/quillet-rss (where it looks beside ../share of the executable), and a
# desktop entry makes it start from the desktop's menu.
install(TARGETS quillet-rss RUNTIME DESTINATION bin)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/ DESTINATION share/quillet-rss)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/quillet-rss.desktop DESTINATION share/applications)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillet-rss)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Morvane")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Feed reader and podcast player for keyboard and screen-reader users")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillet RSS checks RSS and Atom feeds in the background, announces updates with sounds and notifications, shows items as plain text and plays podcast episodes. Every control carries an accessible name.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Morvane")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# The libraries it links come from dpkg-shlibdeps; links and files open through xdg-open.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)

# Builds the package into a folder of its own and reads it back with dpkg-deb.
# Uncompressed, so that the check stays quick.
add_test(NAME package_contents
  COMMAND ${CMAKE_SOURCE_DIR}/tests/package/check_package.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
set_tests_properties(package_contents PROPERTIES LABELS package)
