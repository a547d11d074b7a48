# Installs the Python package tarvix; run by cmake --install, where
# CMAKE_INSTALL_PREFIX is the prefix of this install.  The caller sets
# TARVIX_PY_SOURCE (python/tarvix), TARVIX_PY_OUT (a folder of the build),
# TARVIX_PY_DIR and TARVIX_PY_LIBDIR (relative to the prefix, or absolute)
# and PROJECT_VERSION.
foreach(_dir TARVIX_PY_DIR TARVIX_PY_LIBDIR)
  if(NOT IS_ABSOLUTE "${${_dir}}")
    set(${_dir} "${CMAKE_INSTALL_PREFIX}/${${_dir}}")
  endif()
endforeach()
file(RELATIVE_PATH TARVIX_PY_LIBRARY "${TARVIX_PY_DIR}/tarvix" "${TARVIX_PY_LIBDIR}/libtarvix.so.1")
configure_file("${TARVIX_PY_SOURCE}/__init__.py.in" "${TARVIX_PY_OUT}/__init__.py" @ONLY)
file(INSTALL "${TARVIX_PY_OUT}/__init__.py" "${TARVIX_PY_SOURCE}/__main__.py"
     DESTINATION "${TARVIX_PY_DIR}/tarvix")
