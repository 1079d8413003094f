# Debian package of both programs (scripts/package-deb builds it).
set(CPACK_PACKAGE_NAME vorlo-manager)
set(CPACK_PACKAGE_VENDOR "Halvenor")
set(CPACK_PACKAGE_CONTACT "Vorlo-Manager developers <vorlo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Set up Vorlo push-button devices through an FTDI USB adapter")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opened at run time when the history is kept in PostgreSQL, so the
# library scan cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libpq5")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Set up Vorlo push-button devices through an FTDI USB adapter.\n The window (vorlo-manager) and the command line (vorlo) connect and\n identify the device, read and send its settings, flash firmware and\n run the service functions; a simulated device is built in.")
# The udev rule's folder is absolute in a package build.
set(CPACK_SET_DESTDIR ON)
include(CPack)
