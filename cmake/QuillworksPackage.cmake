# The libraries as an installed package: headers in include/quillworks/, the targets
# exported as Quillworks::<name> with a version file, and a pkg-config file each. The targets
# themselves are quillworks_<name>, so that a consumer's own "rotation" or "readtex" cannot
# collide with them; everyone, in the tree and out, links them as Quillworks::<name>.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QUILLWORKS_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quillworks)

# The libraries' files are the "dev" component (the package libquillworks-dev), the rest (the
# programs and their data, manual pages and completion) "tools" (quillworks-tools).
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME tools)

# A vendored tree installs nothing unless asked.
option(QUILLWORKS_INSTALL "Install the libraries, headers, CMake package, pkg-config files and programs"
       ${PROJECT_IS_TOP_LEVEL})

# install_quillworks_library(<name> PC <module> DESCRIPTION <text> HEADERS <file>...
#                            [REQUIRES <module>...] [LINK_ONLY <library>...])
# for the target quillworks_<name>. LINK_ONLY names what the library's own code links (dl, GLU)
# and its users link only when the library is static.
function(install_quillworks_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PC;DESCRIPTION" "HEADERS;REQUIRES;LINK_ONLY")
  set(target quillworks_${name})
  set(output_name ${target})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output_name} EXPORT_NAME ${name}
                        VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  target_link_libraries(${target} PRIVATE ${arg_LINK_ONLY})
  # Users include <quillworks/name.h>; the headers include each other by their bare names. A
  # vendored tree offers the same names, as headers that include the tree's own.
  target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
                                                 $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>)
  foreach(header ${arg_HEADERS})
    get_filename_component(header_name ${header} NAME)
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/include/quillworks/${header_name}
         CONTENT "#include <${header_name}>\n")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY QUILLWORKS_COMPONENTS ${name})
  # The installed package's names, for the tree itself and for a tree that is vendored.
  add_library(Quillworks::${name} ALIAS ${target})
  if(NOT QUILLWORKS_INSTALL)
    return()
  endif()
  install(TARGETS ${target} EXPORT QuillworksTargets COMPONENT dev
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${arg_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quillworks COMPONENT dev)

  list(TRANSFORM arg_LINK_ONLY PREPEND -l)
  list(JOIN arg_LINK_ONLY " " link_only)
  list(JOIN arg_REQUIRES " " pc_requires)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL SHARED_LIBRARY)
    set(pc_libs "")
    set(pc_libs_private "${link_only}")
  else()
    set(pc_libs "${link_only}")
    set(pc_libs_private "")
  endif()
  set(pc_name ${arg_PC})
  set(pc_description "${arg_DESCRIPTION}")
  # The prefix is found from the file's own place, so that --prefix and DESTDIR both work.
  file(RELATIVE_PATH pc_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" pc_prefix "${pc_prefix}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/quillworks.pc.in
                 ${PROJECT_BINARY_DIR}/pkgconfig/${arg_PC}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${arg_PC}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endfunction()

# The CMake package, once every library has been declared.
function(install_quillworks_package)
  if(NOT QUILLWORKS_INSTALL)
    return()
  endif()
  get_property(components GLOBAL PROPERTY QUILLWORKS_COMPONENTS)
  list(JOIN components " " QUILLWORKS_COMPONENTS)
  install(EXPORT QuillworksTargets NAMESPACE Quillworks:: DESTINATION ${QUILLWORKS_CMAKE_DIR}
          COMPONENT dev)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QuillworksConfig.cmake.in
                                ${PROJECT_BINARY_DIR}/QuillworksConfig.cmake
                                INSTALL_DESTINATION ${QUILLWORKS_CMAKE_DIR})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuillworksConfigVersion.cmake
                                   COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/QuillworksConfig.cmake
                ${PROJECT_BINARY_DIR}/QuillworksConfigVersion.cmake
          DESTINATION ${QUILLWORKS_CMAKE_DIR} COMPONENT dev)
endfunction()
