# Installation as a Debian user expects it, and the Debian package:
#   <prefix>/games/quellorbinade                          the program, prefix /usr
#   <prefix>/bin/quellorbinade                            the program, any other prefix
#   <prefix>/share/man/man6/quellorbinade.6.gz            its manual (games and demos)
#   <prefix>/share/applications/quellorbinade.desktop     the desktop entry
#   <prefix>/share/icons/hicolor/256x256/apps/quellorbinade.png
#   <prefix>/share/doc/quellorbinade/{copyright,changelog.gz,README.md.gz}
# `make deb` (cpack -G DEB in build/) writes build/quellorbinade_VERSION_ARCH.deb;
# its dependencies are the Debian packages of the libraries the program
# links (dpkg-shlibdeps), with ffmpeg recommended for video.
include(GNUInstallDirs)
set(Q2_INSTALL_PROGRAMDIR "" CACHE STRING
    "Where the program goes, under the prefix (empty: games for the prefix /usr, bin for any other)")
set(q2_packaging ${CMAKE_SOURCE_DIR}/packaging)
set(q2_made ${CMAKE_BINARY_DIR}/packaging)

set(Q2_MAINTAINER "Quellorbinade 2 developers <quellorbinade@example.org>")

# The changelog follows the version each build makes (cmake/changelog.cmake).
add_custom_command(
  OUTPUT ${q2_made}/changelog
  COMMAND ${CMAKE_COMMAND} -DQ2_SOURCE_DIR=${CMAKE_SOURCE_DIR} -DQ2_VERSION_TEXT=${Q2_VERSION_TEXT}
          "-DQ2_MAINTAINER=${Q2_MAINTAINER}" -DQ2_OUTPUT=${q2_made}/changelog
          -P ${CMAKE_SOURCE_DIR}/cmake/changelog.cmake
  DEPENDS ${Q2_VERSION_TEXT} ${CMAKE_SOURCE_DIR}/cmake/changelog.cmake
  VERBATIM)

# Manual, changelog and README compressed as Debian keeps them (no name or
# time in the gzip header, so the bytes follow the text alone).
find_program(Q2_GZIP gzip REQUIRED)
set(q2_compressed)
foreach(pair "${q2_packaging}/quellorbinade.6|${q2_made}/quellorbinade.6.gz"
             "${q2_made}/changelog|${q2_made}/changelog.gz"
             "${CMAKE_SOURCE_DIR}/README.md|${q2_made}/README.md.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  add_custom_command(
    OUTPUT ${to}
    COMMAND sh -c "\"$1\" -9n -c \"$2\" > \"$3\"" sh ${Q2_GZIP} ${from} ${to}
    DEPENDS ${from}
    VERBATIM)
  list(APPEND q2_compressed ${to})
endforeach()
add_custom_target(q2_package_files ALL DEPENDS ${q2_compressed})
add_dependencies(q2_package_files q2_version)

# Debian keeps games in /usr/games, on every user's PATH; under any other
# prefix (~/.local, /usr/local, /opt/...) the program goes to bin, where the
# shell and the desktop entry's Exec look. The prefix is known only when
# installing (cmake --install --prefix), so the folder is chosen then.
install(CODE "
  set(q2_dir \"${Q2_INSTALL_PROGRAMDIR}\")
  if(NOT q2_dir)
    string(REGEX REPLACE \"/+$\" \"\" q2_prefix \"\${CMAKE_INSTALL_PREFIX}\")
    if(q2_prefix STREQUAL \"/usr\")
      set(q2_dir games)
    else()
      set(q2_dir bin)
    endif()
  endif()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/\${q2_dir}\" TYPE EXECUTABLE
       FILES \"$<TARGET_FILE:quellorbinade>\")
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\"
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${q2_dir}/quellorbinade\")
  endif()
")
install(FILES ${q2_made}/quellorbinade.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${q2_packaging}/quellorbinade.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${q2_packaging}/quellorbinade.png
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/256x256/apps)
install(FILES ${q2_packaging}/copyright ${q2_made}/changelog.gz ${q2_made}/README.md.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quellorbinade)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quellorbinade)
# The version when packing is the one the last build gave the program.
set(CPACK_PACKAGE_VERSION ${Q2_VERSION})
file(CONFIGURE OUTPUT ${q2_made}/cpack_version.cmake CONTENT
     "file(STRINGS \"${Q2_VERSION_TEXT}\" CPACK_PACKAGE_VERSION LIMIT_COUNT 1)\n")
set(CPACK_PROJECT_CONFIG_FILE ${q2_made}/cpack_version.cmake)
set(CPACK_PACKAGE_CONTACT ${Q2_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time audiovisual intro with raytracing and tracker music")
set(CPACK_PACKAGE_DESCRIPTION
    "Quellorbinade 2 is a real-time audiovisual intro: raytraced scenes with
shadows, reflections and volumetric fog, tunnel and plasma layers, flights
over a textured floor, anti-aliased titles and greetings, and tracker music
played on a wavetable sound chip. It runs on a small emulated PC of its own,
in a window with sound, or renders itself deterministically to video, PNG
frames, a still or WAV.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ffmpeg)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
