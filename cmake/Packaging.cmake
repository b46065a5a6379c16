# Install rules of the programs and the Debian package (CPack). The data files and their
# install rules are in data/CMakeLists.txt.
#
#   cmake --install build/release --prefix /usr/local     a plain install
#   make package                                          build/release/quenlow_*.deb
#
# The player finds its data from its executable (share/quenlow beside bin/), so an install
# under any prefix runs, and so does an unpacked package.
include(GNUInstallDirs)

set(programs quenlow quenlow-dump quenlow-pack)
install(TARGETS ${programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (cmake --install --strip, the package) also drops the compiler's
# notes, as Debian's own packages do.
find_program(QUENLOW_OBJCOPY NAMES objcopy)
mark_as_advanced(QUENLOW_OBJCOPY)
if(QUENLOW_OBJCOPY)
  foreach(program ${programs})
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${QUENLOW_OBJCOPY}\" --remove-section=.comment
                                --remove-section=.note
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endif()")
  endforeach()
endif()

# Everything the install rules take from the build; make package builds only this.
add_custom_target(quenlow_installed)
add_dependencies(quenlow_installed ${programs} quenlow_data)

set(QUENLOW_PACKAGE_MAINTAINER "Quenlow maintainers <maintainers@quenlow.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quenlow)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quenlow authors")
set(CPACK_PACKAGE_CONTACT ${QUENLOW_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "animated desktop wallpaper player")
# Lines of at most 79 characters: the control file indents each by one space.
set(CPACK_PACKAGE_DESCRIPTION
    "Quenlow plays animated scenes behind the desktop icons: slides of pictures
in which water ripples, clouds drift and lights blink under shader brushes,
with particle systems, small 3D models, sounds and a soundtrack. It is
controlled from a tray icon and a Settings dialog, opens scene documents from
the file manager, and renders scenes offscreen to PNG frames without a display.

The package also holds quenlow-pack and quenlow-dump, which build a scene
document from a JSON source with pictures and masks, and print a document as
that source.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies come from the shared libraries the programs link (dpkg-shlibdeps). The
# desktop database, the MIME database and the icon cache are refreshed by the triggers
# of their own packages, so the package has no maintainer scripts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libepoxy loads EGL and OpenGL at run time, so no linked library names them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libegl1, libopengl0 | libgl1")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
