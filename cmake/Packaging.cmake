# Installation and release packages.  Included at the end of the top
# CMakeLists.txt, once every program target exists.
#
#   cmake --install BUILD --prefix PREFIX   PREFIX/bin/<programs>,
#                                           PREFIX/share/doc/kestrel-terrain-tools/
#   cpack --config BUILD/CPackConfig.cmake  kestrel-terrain-tools_<version>_amd64.deb
#
# scripts/package makes the .deb and the Windows zip; the version of both is
# the project() version of the top CMakeLists.txt.

set(KESTREL_PACKAGE_NAME kestrel-terrain-tools)

# The documentation folder is named after the package, not the CMake project.
set(CMAKE_INSTALL_DOCDIR "share/doc/${KESTREL_PACKAGE_NAME}" CACHE PATH
    "Documentation folder (share/doc/${KESTREL_PACKAGE_NAME})")
include(GNUInstallDirs)

# What a terrain author runs: the two console tools, landport (the bridge to
# GIS rasters), the viewer and its snapshot program, the converter that makes
# the viewer's height grids from Landtweak's exports, and the sample-theater
# generator the README's first steps use.  Test helpers are not installed.
set(KESTREL_INSTALLED_PROGRAMS landtweak landsmith landport vistaro vistaro_snapshot make_height_grid make_theater)
foreach(program IN LISTS KESTREL_INSTALLED_PROGRAMS)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The version for scripts that name packages (scripts/package reads it from
# the build folder rather than parsing this project's files).
file(WRITE ${PROJECT_BINARY_DIR}/kestrel-package-version "${PROJECT_VERSION}\n")

if(NOT WIN32)
  # The copyright file every Debian package carries.
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian-copyright
          DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

  set(KESTREL_PACKAGE_CONTACT
      "Kestrel terrain tools maintainers <maintainers@users.noreply.c-seed-44f5784e.example>"
      CACHE STRING "Maintainer of the Debian package")

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME ${KESTREL_PACKAGE_NAME})
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_CONTACT "${KESTREL_PACKAGE_CONTACT}")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "terrain tools for the flight simulator Kestrel")
  set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  # kestrel-terrain-tools_<version>_amd64.deb
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The long description; CPack puts the summary line before it.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Landtweak exports and imports the parts of a theater's terrain files
(elevations, palette-offset images, tile offsets) one level of detail at a
time, and recomputes normals and THEATER.MEA.  Landsmith rebuilds a whole
theater, far tiles included, from four basic components.  landport brings
elevation models of GIS tools and height-map editors (anything GDAL reads)
into a theater and takes them out again.  Vistaro shows a height grid with a
texture in a 3D window (vistaro_snapshot saves a picture); make_height_grid
makes such a grid from a level's exported elevations; make_theater makes a
sample theater.")
  # The shared libraries the programs link (libnvtt, GDAL, SDL2 and its
  # companions, libepoxy, fontconfig, the C and C++ runtimes) are found by
  # dpkg-shlibdeps; PROJ's database comes with libproj's own dependencies.
  # What the viewer loads at run time without linking it is listed here: the
  # OpenGL libraries libepoxy and SDL open (GLX and EGL, which bring Mesa's
  # drivers), and DejaVu Sans, its font when the system has no Verdana.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  if(TARGET vistaro)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1, libegl1, fonts-dejavu-core")
  endif()
  include(CPack)
endif()
