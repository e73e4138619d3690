# Debian packages by CPack (cpack -G DEB in the build tree): libquillworks-dev with the
# libraries, headers, CMake package and pkg-config files, and quillworks-tools with the programs,
# their data, manual pages and completion, installed under /usr as Debian lays them out.
set(CPACK_PACKAGE_NAME quillworks)
set(CPACK_PACKAGE_VENDOR "Quillworks")
set(CPACK_PACKAGE_CONTACT "Quillworks developers <quillworks@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL dev tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libquillworks-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# Static libraries: their users link what they link (GLU, and libdl through libc).
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libglu1-mesa-dev")
set(CPACK_COMPONENT_DEV_DESCRIPTION "OpenGL binding, GL debugging, SGI image reader and trackball math
Quillworks's libraries, static, with their headers in include/quillworks,
a CMake package (find_package(Quillworks)) and a pkg-config file each: an
OpenGL binding that finds every entry point at run time, its call tracing
and error checks, a reader of SGI image files and the quaternion math of a
virtual trackball.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME quillworks-tools)
# GL and EGL are opened at run time, so the shared library dependencies do not name them.
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libgl1, libegl1, libgl1-mesa-dri")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "animated piston engine in OpenGL, and SGI image converters
engine draws a shaded, animated piston engine with OpenGL 1.x in a window or
offscreen, and validates or benchmarks a driver with it; sgi2pnm and pnm2sgi
convert SGI images to PGM or PPM and back.")

# Each package's copyright and changelog, where Debian keeps them.
foreach(component dev tools)
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  set(doc ${PROJECT_BINARY_DIR}/debian/${package})
  string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(changelog_date "Thu, 01 Jan 1970 00:00:00 +0000")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${doc}/copyright COPYONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${doc}/changelog @ONLY)
  add_custom_command(OUTPUT ${doc}/changelog.gz
                     COMMAND gzip -9nkf ${doc}/changelog
                     DEPENDS ${doc}/changelog VERBATIM)
  add_custom_target(debian_changelog_${component} ALL DEPENDS ${doc}/changelog.gz)
  install(FILES ${doc}/copyright ${doc}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

include(CPack)
