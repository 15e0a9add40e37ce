# The Debian package: what "cmake --install" puts in place, under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sonivex)
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "8-bit sound editor and companion programs")
set(CPACK_PACKAGE_DESCRIPTION
    "An 8-bit sound editor (waveform, oscilloscope, six output devices, recording,\nediting, VOC, 8SVX and raw files) and five companion programs, running on a\nsmall virtual PC whose sound comes out of the host's sound card through SDL2.")
set(CPACK_PACKAGE_CONTACT "Sonivex developers <sonivex@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# The libraries the programs link, as dpkg-shlibdeps finds them: SDL2's
# runtime package (libsdl2-2.0-0) among them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The editor's reader of FLAC, Ogg, AIFF, MP3 and the other formats.
set(CPACK_DEBIAN_PACKAGE_DEPENDS libsndfile1)
set(CPACK_STRIP_FILES ON)
include(CPack)

# Built, installed into a scratch root with dpkg, run and removed again.
if(BUILD_TESTING)
  add_test(NAME package_install_remove
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package/install_remove.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(package_install_remove PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
  add_test(NAME desktop_install
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package/desktop_install.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(desktop_install PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
endif()
