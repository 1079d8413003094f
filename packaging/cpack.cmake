# Debian package of both programs (scripts/package-deb builds it).
set(CPACK_PACKAGE_NAME vorlo-manager)
set(CPACK_PACKAGE_VENDOR "Halvenor")
set(CPACK_PACKAGE_CONTACT "Vorlo-Manager developers <vorlo-manager@halvenor.de>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Set up Vorlo push-button devices through an FTDI USB adapter")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The Debian revision of this version (packaging/documents.cmake), as in
# packaging/debian/changelog.
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VORLO_DEBIAN_REVISION})
# Debian ships stripped programs; the symbols stay in the build tree.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opened at run time when the history is kept in PostgreSQL, so the
# library scan cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libpq5")
# The extended description goes on from the summary instead of repeating it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The window (vorlo-manager) and the command line (vorlo) connect and\nidentify the device, read and send its settings, flash firmware and\nrun the service functions; the command line also runs a production\nstation and keeps a history of device operations. A simulated device\nis built in, so everything can be tried without hardware.")
# The udev rule's folder is absolute in a package build.
set(CPACK_SET_DESTDIR ON)
include(CPack)
