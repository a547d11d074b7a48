# Debian packages with CPack: in a build configured with
# -DCMAKE_INSTALL_PREFIX=/usr, `cpack -G DEB` makes
#   libtarvix1     the Runtime component: the shared library, tarvix-filt
#                  and its manual page, the Python package;
#   libtarvix-dev  the Development component: the header, the libtarvix.so
#                  link, the archive, tarvix.pc, the CMake package and the
#                  manual pages of the calls.
# Their dependencies on other packages are those dpkg-shlibdeps finds.

set(CPACK_PACKAGE_NAME libtarvix)
set(CPACK_PACKAGE_VENDOR "libtarvix")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_COMPONENTS_ALL Runtime Development)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "libtarvix developers <libtarvix@localhost>")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libtarvix${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SUGGESTS python3)
# A shlibs file, so that packages built against this one depend on it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
  "C++ demangling library, with its filter and Python package
libtarvix.so.1 reads the link names of the Itanium C++ ABI and of the vorn0
and vorn1 schemes and writes them as declarations, into the caller's buffer,
from many threads at once.  With the filter tarvix-filt and the Python
package tarvix.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtarvix-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
  "C++ demangling library: development files
The header tarvix.h, the link libtarvix.so, the archive libtarvix.a, the
pkg-config file tarvix.pc, the CMake package (find_package(tarvix)) and the
manual pages of the calls.")

include(CPack)
