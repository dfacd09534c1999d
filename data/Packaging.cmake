# The Debian package (CPack): `cpack -G DEB` in the build folder, after building the installed
# targets (scripts/package-check.sh). It installs into /usr.
set(ORVANE_MAINTAINER "Tarvell <support@orvane.io>" CACHE STRING "The package's maintainer")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VENDOR Tarvell)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "switch displays off and on from the system tray")
set(CPACK_PACKAGE_DESCRIPTION "Orvane switches single monitors off and on without touching a \
cable. It keeps up to three display presets and applies them from its tray menu, a script, a \
keyboard shortcut (over D-Bus) or when Do Not Disturb starts and ends. The last display can't \
be switched off, every switch is verified, and displays it switched off come back after a \
crash, at quit or from the command line. It runs on X11 desktops (RandR).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ORVANE_BUILD_NUMBER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVANE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ORVANE_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# What the files link to, found by dpkg-shlibdeps (the tray module's Qt, the C library) ...
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ... and what Orvane loads itself when it starts, which no tool can see: display control needs
# Xlib and Xrandr; with XCB's RandR library the display list is read faster. Qt's Wayland
# platform is a plugin that no link names: without it the tray cannot start on a Wayland
# session that has no XWayland.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxrandr2, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libxcb-randr0, qt6-translations-l10n")
# The display settings the menu opens when the desktop has none of its own, and the tray for
# GNOME.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "arandr, gnome-shell-extension-appindicator")

include(CPack)
