# The window program as a desktop installs it: the icon set made from its artwork, the window
# icon's pixels embedded in the program, the menu entry and AppStream metadata, the manual page,
# `install()` rules under GNUInstallDirs, and the Debian package (CPack). Included by
# cmake/window.cmake.

include(GNUInstallDirs)

# One application id: WM_CLASS and the Wayland application id (set by the GTK layer from the
# identity in app_context.h), the desktop file's name, the AppStream id and the icon's name.
set(APP_ID org.brindlemar.Brindlemar)
set(DESKTOP_DATA_DIR ${CMAKE_SOURCE_DIR}/data)

# The version, as the program's identity gives it, so that the package and `--version` agree.
set(APP_IDENTITY_HEADER ${CMAKE_SOURCE_DIR}/src/platform/app_context.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${APP_IDENTITY_HEADER})
file(STRINGS ${APP_IDENTITY_HEADER} APP_VERSION_LINE REGEX "string_view version = \"")
string(REGEX REPLACE ".*version = \"([0-9]+\\.[0-9]+\\.[0-9]+)\".*" "\\1" APP_VERSION "${APP_VERSION_LINE}")
if(NOT APP_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "No version found in ${APP_IDENTITY_HEADER}")
endif()

# ---- the icon set: PNGs at the hicolor theme's sizes, rendered from the SVG ----
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(ICON_SVG ${DESKTOP_DATA_DIR}/${APP_ID}.svg)
set(ICON_DIR ${CMAKE_BINARY_DIR}/icons/hicolor)
set(ICON_SIZES 16 24 32 48 64 128 256 512)
set(ICON_PNGS)
foreach(size IN LISTS ICON_SIZES)
  set(png ${ICON_DIR}/${size}x${size}/apps/${APP_ID}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ICON_DIR}/${size}x${size}/apps
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --format png --output ${png} ${ICON_SVG}
    DEPENDS ${ICON_SVG}
    COMMENT "Rendering the ${size} px icon"
    VERBATIM)
  list(APPEND ICON_PNGS ${png})
endforeach()
add_custom_target(brindlemar-icons ALL DEPENDS ${ICON_PNGS})

# ---- the window icon: the 32 px rendering's pixels, compiled into the program ----
pkg_check_modules(GDK_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
add_executable(brindlemar-icon-pixels src/platform/gtk/icon_pixels_main.cpp)
target_include_directories(brindlemar-icon-pixels PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(brindlemar-icon-pixels PRIVATE PkgConfig::GDK_PIXBUF fmt::fmt)

set(WINDOW_ICON_CPP ${CMAKE_BINARY_DIR}/generated/window_icon_pixels.cpp)
# The same bytes as a file: the tests compare the window's icon with it.
set(WINDOW_ICON_RGBA ${CMAKE_BINARY_DIR}/generated/window-icon.rgba)
add_custom_command(
  OUTPUT ${WINDOW_ICON_CPP} ${WINDOW_ICON_RGBA}
  COMMAND brindlemar-icon-pixels ${ICON_DIR}/32x32/apps/${APP_ID}.png ${WINDOW_ICON_CPP} ${WINDOW_ICON_RGBA}
  DEPENDS brindlemar-icon-pixels ${ICON_DIR}/32x32/apps/${APP_ID}.png
  COMMENT "Embedding the window icon"
  VERBATIM)
# Generated, like the page's table: kept out of the unity batches.
set_source_files_properties(${WINDOW_ICON_CPP} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_sources(brindlemar PRIVATE ${WINDOW_ICON_CPP})

# ---- the manual page, with the program's version, compressed as Debian installs manual pages ----
find_program(GZIP_PROGRAM gzip REQUIRED)
set(MANUAL_PAGE ${CMAKE_BINARY_DIR}/man/brindlemar.1)
configure_file(${DESKTOP_DATA_DIR}/brindlemar.1.in ${MANUAL_PAGE} @ONLY)
# gzip -9n: the best compression, and no name or time stamp in the header, so the same page gives
# the same bytes.
add_custom_command(
  OUTPUT ${MANUAL_PAGE}.gz
  COMMAND ${GZIP_PROGRAM} -9nkf ${MANUAL_PAGE}
  DEPENDS ${MANUAL_PAGE}
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(brindlemar-manual-page ALL DEPENDS ${MANUAL_PAGE}.gz)

# ---- make install ----
# The program needs nothing of the build tree (its page and icon are embedded); the rest is
# what the desktop reads: the menu entry, the metadata and the icons, and the manual page.
install(TARGETS brindlemar RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${DESKTOP_DATA_DIR}/${APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${DESKTOP_DATA_DIR}/${APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size IN LISTS ICON_SIZES)
  install(FILES ${ICON_DIR}/${size}x${size}/apps/${APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${MANUAL_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# ---- make package: brindlemar_<version>_amd64.deb ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brindlemar)
set(CPACK_PACKAGE_VERSION ${APP_VERSION})
set(CPACK_PACKAGE_VENDOR Brindlemar)
set(CPACK_PACKAGE_CONTACT "Brindlemar <packages@brindlemar.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Brindlemar <packages@brindlemar.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "draft and administer estate-planning trusts")
# CPack puts the summary on the Description line; this is the extended description below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Brindlemar is a desktop application for people who draft and administer
estate-planning trusts: grantors, trustees, beneficiaries, trust protectors,
assets, documents and meeting minutes; terms assembled from a clause
catalogue; amendments; PDF, DOCX and JSON exports and a certificate of trust.
Personal details are encrypted under a passphrase behind an app lock, and
backups keep every trust. Nothing is sent over a network.")
# Files only a Debian package carries (its copyright and changelog), put into the staged tree
# after the install rules ran, so `make install` does not get them; the program there loses the
# sections a Debian package's programs do not carry.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/debian_package_files.cmake)
set(CPACK_BRINDLEMAR_DEBIAN_DIR ${CMAKE_SOURCE_DIR}/packaging/debian)
set(CPACK_BRINDLEMAR_STRIP ${CMAKE_STRIP})
include(CPack)
