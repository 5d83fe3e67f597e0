# The Debian package that users install and that the updater downloads:
# `cmake --build <dir> --target package`. The program goes to /usr/bin, its data to
# /usr/share/quillet-rss (where it looks beside ../share of the executable), and a
# desktop entry makes it start from the desktop's menu.
install(TARGETS quillet-rss RUNTIME DESTINATION bin)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/ DESTINATION share/quillet-rss)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/quillet-rss.desktop DESTINATION share/applications)

# What Debian asks of every package: a maintainer who can be written to, the changelog
# and copyright file in /usr/share/doc/<package>, and a manual page for the program.
set(QUILLET_PACKAGE_MAINTAINER "Morvane <maintainers@quillet.invalid>"
    CACHE STRING "The package's maintainer: a name and an e-mail address")
string(TIMESTAMP QUILLET_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP QUILLET_PACKAGE_YEAR "%Y" UTC)
set(debian_dir ${CMAKE_BINARY_DIR}/debian)
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/changelog.in ${debian_dir}/changelog.Debian @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/copyright.in ${debian_dir}/copyright @ONLY)
# gzip -9n: the most compression and no time stamp, as Debian asks.
add_custom_command(OUTPUT ${debian_dir}/changelog.Debian.gz ${debian_dir}/quillet-rss.1.gz
  COMMAND gzip -9nc ${debian_dir}/changelog.Debian > ${debian_dir}/changelog.Debian.gz
  COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/cmake/debian/quillet-rss.1 > ${debian_dir}/quillet-rss.1.gz
  DEPENDS ${debian_dir}/changelog.Debian ${CMAKE_SOURCE_DIR}/cmake/debian/quillet-rss.1)
add_custom_target(package_documents ALL DEPENDS ${debian_dir}/changelog.Debian.gz ${debian_dir}/quillet-rss.1.gz)
install(FILES ${debian_dir}/changelog.Debian.gz ${debian_dir}/copyright DESTINATION share/doc/quillet-rss)
install(FILES ${debian_dir}/quillet-rss.1.gz DESTINATION share/man/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillet-rss)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Morvane")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Feed reader and podcast player for keyboard and screen-reader users")
# Debian shows the long description as it is: lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "Quillet RSS checks RSS and Atom feeds in the background, announces updates\n\
with sounds and notifications, shows items as plain text and plays podcast\n\
episodes. Every control carries an accessible name.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLET_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# The libraries it links come from dpkg-shlibdeps; links and files open through xdg-open.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)

# Builds the package into a folder of its own and reads it back with dpkg-deb (and
# lintian, where it is installed). gzip rather than xz, so that the check stays quick.
add_test(NAME package_contents
  COMMAND ${CMAKE_SOURCE_DIR}/tests/package/check_package.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
set_tests_properties(package_contents PROPERTIES LABELS package)
