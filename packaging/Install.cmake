# What `cmake --install` puts under the prefix, and the Debian package CPack builds from it
# (scripts/package.sh). Programs find their shipped files in ../share/quillary beside their bin
# folder (Paths::resourcesDirectory), so the two destinations below go together.

# Installing (and packaging) needs only the programs and the icons, which scripts/package.sh
# builds; it does not wait for the whole build (tests, benchmarks).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS quillary quillary-cli RUNTIME DESTINATION bin)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/resources/templates" "${PROJECT_SOURCE_DIR}/resources/frontend"
        DESTINATION share/quillary)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/quillary.desktop" DESTINATION share/applications)
# Not a launcher: an example for starting a kiosk station at login (README).
install(FILES "${PROJECT_SOURCE_DIR}/packaging/quillary-kiosk.desktop"
        DESTINATION share/doc/quillary/examples)

# The icon: the SVG, and the theme's PNG sizes rendered from it by the build.
set(QUILLARY_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(icon_svg "${PROJECT_SOURCE_DIR}/packaging/quillary.svg")
set(icon_root "${CMAKE_CURRENT_BINARY_DIR}/icons/hicolor")
set(icon_pngs "")
foreach(size IN LISTS QUILLARY_ICON_SIZES)
  list(APPEND icon_pngs "${icon_root}/${size}x${size}/apps/quillary.png")
endforeach()
add_custom_command(
  OUTPUT ${icon_pngs}
  COMMAND quillary-icon-render "${icon_svg}" "${icon_root}" ${QUILLARY_ICON_SIZES}
  DEPENDS quillary-icon-render "${icon_svg}"
  COMMENT "Rendering the application icon's PNG sizes"
  VERBATIM)
add_custom_target(quillary-icons ALL DEPENDS ${icon_pngs})
foreach(size IN LISTS QUILLARY_ICON_SIZES)
  install(FILES "${icon_root}/${size}x${size}/apps/quillary.png"
          DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES "${icon_svg}" DESTINATION share/icons/hicolor/scalable/apps)

# The Debian package: quillary_<version>_<architecture>.deb. dpkg-shlibdeps works out the
# libraries the programs link; what Qt and the programs load at run time is listed by hand: the
# web engine's helper process, the SVG plugins (the icon), the CUPS client library that Qt's
# print plugin loads, and the fonts of the shipped templates.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillary)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "event photo print station with a template editor")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillary prints the photos of social posts, shown by a web front end, in the operator's print template through CUPS.")
set(CPACK_PACKAGE_CONTACT "Quillary maintainers <maintainers@quillary.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6webenginecore6-bin, libqt6svg6, libcups2, cups-client, fonts-urw-base35, fontconfig")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups")
include(CPack)
