# Install rules and package files.
#
# Components: Runtime (the shared library with its soname, the tool and its
# manual page, the Python package) and Development (the linker name, the
# archive, the header, the manual pages of the calls, tarvix.pc and the
# CMake package).

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TARVIX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tarvix)
set(TARVIX_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS tarvix EXPORT tarvixTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          COMPONENT Runtime NAMELINK_COMPONENT Development)
install(TARGETS tarvix_static EXPORT tarvixTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
install(TARGETS tarvix-filt
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
install(FILES ${PROJECT_SOURCE_DIR}/include/tarvix.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)

# Manual pages; the second export shares the first one's page, the
# allocating call, its free function and the call on scratch the page of
# tarvix_demangle, and the accessors of tarvix_parse its page.
set(TARVIX_LINK_PAGES)
foreach(_page cplus_demangle_noret:cplus_demangle tarvix_demangle_alloc:tarvix_demangle
        tarvix_free:tarvix_demangle tarvix_demangle_scratch:tarvix_demangle
        tarvix_parts_free:tarvix_parse tarvix_parts_text:tarvix_parse
        tarvix_parts_scheme:tarvix_parse tarvix_parts_kind:tarvix_parse tarvix_parts_special:tarvix_parse
        tarvix_parts_is_ctor_dtor:tarvix_parse tarvix_parts_count:tarvix_parse tarvix_parts_get:tarvix_parse
        tarvix_parts_spans:tarvix_parse)
  string(REPLACE ":" ";" _page ${_page})
  list(GET _page 0 _name)
  list(GET _page 1 _target)
  file(WRITE ${PROJECT_BINARY_DIR}/man/${_name}.3 ".so man3/${_target}.3\n")
  list(APPEND TARVIX_LINK_PAGES ${PROJECT_BINARY_DIR}/man/${_name}.3)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/man/tarvix-filt.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Runtime)
install(FILES ${PROJECT_SOURCE_DIR}/man/cplus_demangle.3 ${PROJECT_SOURCE_DIR}/man/tarvix_demangle.3
              ${PROJECT_SOURCE_DIR}/man/tarvix_version.3 ${PROJECT_SOURCE_DIR}/man/tarvix_parse.3
              ${TARVIX_LINK_PAGES}
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT Development)

# CMake package: find_package(tarvix) gives tarvix::tarvix and
# tarvix::tarvix_static.
install(EXPORT tarvixTargets NAMESPACE tarvix::
  DESTINATION ${TARVIX_CMAKE_DIR} COMPONENT Development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/tarvixConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tarvixConfig.cmake
  INSTALL_DESTINATION ${TARVIX_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tarvixConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tarvixConfig.cmake
              ${PROJECT_BINARY_DIR}/tarvixConfigVersion.cmake
  DESTINATION ${TARVIX_CMAKE_DIR} COMPONENT Development)

# pkg-config file. With relative install directories it finds the prefix
# from its own place, so an install with `cmake --install --prefix` or a
# moved tree still works.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(TARVIX_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(TARVIX_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  file(RELATIVE_PATH _tarvix_up /root/${TARVIX_PC_DIR} /root)
  string(REGEX REPLACE "/$" "" _tarvix_up "${_tarvix_up}")
  set(TARVIX_PC_PREFIX "\${pcfiledir}/${_tarvix_up}")
  set(TARVIX_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(TARVIX_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(TARVIX_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
# Linking the archive also needs the C++ runtime and the thread flags.
set(_tarvix_libs ${TARVIX_CXX_RUNTIME})
list(TRANSFORM _tarvix_libs PREPEND -l)
if(CMAKE_THREAD_LIBS_INIT)
  list(APPEND _tarvix_libs ${CMAKE_THREAD_LIBS_INIT})
endif()
list(JOIN _tarvix_libs " " TARVIX_PC_LIBS_PRIVATE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/tarvix.pc.in
  ${PROJECT_BINARY_DIR}/tarvix.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tarvix.pc
  DESTINATION ${TARVIX_PC_DIR} COMPONENT Development)

# The Python package, written at install time, when the prefix is known
# (cmake --install --prefix may give another than the configured one): its
# way to the library is the relative path between their folders.
if(Python3_FOUND)
  install(CODE "
    set(TARVIX_PY_SOURCE \"${PROJECT_SOURCE_DIR}/python/tarvix\")
    set(TARVIX_PY_OUT \"${PROJECT_BINARY_DIR}/python-install/tarvix\")
    set(TARVIX_PY_DIR \"${TARVIX_INSTALL_PYTHONDIR}\")
    set(TARVIX_PY_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(PROJECT_VERSION \"${PROJECT_VERSION}\")
    include(\"${CMAKE_CURRENT_LIST_DIR}/install_python.cmake\")
  " COMPONENT Runtime)
endif()
