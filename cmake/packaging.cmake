# Installation as a Debian user expects it, and the Debian package:
#   <prefix>/games/quellorbinade                          the program
#   <prefix>/share/man/man6/quellorbinade.6.gz            its manual (games and demos)
#   <prefix>/share/applications/quellorbinade.desktop     the desktop entry
#   <prefix>/share/icons/hicolor/256x256/apps/quellorbinade.png
#   <prefix>/share/doc/quellorbinade/{copyright,changelog.gz}
# `make deb` (cpack -G DEB in build/) writes build/quellorbinade_VERSION_ARCH.deb;
# its dependencies are the Debian packages of the libraries the program
# links (dpkg-shlibdeps), with ffmpeg recommended for video.
include(GNUInstallDirs)
set(Q2_INSTALL_GAMESDIR games CACHE STRING "Where the program goes, under the prefix")
set(q2_packaging ${CMAKE_SOURCE_DIR}/packaging)
set(q2_made ${CMAKE_BINARY_DIR}/packaging)

# The version as Debian orders it: git describe's "-" become "+".
string(REPLACE "-" "+" Q2_DEB_VERSION "${Q2_VERSION}")
set(Q2_MAINTAINER "Quellorbinade 2 developers <quellorbinade@example.org>")

# The Debian changelog of a native package: one entry for this version,
# dated with the last commit (so a build of one commit gives the same file).
find_program(Q2_GIT git)
set(q2_date "Thu, 01 Jan 2026 00:00:00 +0000")
if(Q2_GIT AND EXISTS ${CMAKE_SOURCE_DIR}/.git)
  execute_process(COMMAND ${Q2_GIT} log -1 --format=%aD WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                  OUTPUT_VARIABLE q2_commit_date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(q2_commit_date)
    set(q2_date "${q2_commit_date}")
  endif()
endif()
file(CONFIGURE OUTPUT ${q2_made}/changelog CONTENT
"quellorbinade (${Q2_DEB_VERSION}) unstable; urgency=medium

  * Built from the source tree at ${Q2_VERSION}.

 -- ${Q2_MAINTAINER}  ${q2_date}
")

# Manual and changelog compressed as Debian keeps them (no name or time in
# the gzip header, so the bytes follow the text alone).
find_program(Q2_GZIP gzip REQUIRED)
set(q2_compressed)
foreach(pair "${q2_packaging}/quellorbinade.6|${q2_made}/quellorbinade.6.gz"
             "${q2_made}/changelog|${q2_made}/changelog.gz")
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

install(TARGETS quellorbinade RUNTIME DESTINATION ${Q2_INSTALL_GAMESDIR})
install(FILES ${q2_made}/quellorbinade.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${q2_packaging}/quellorbinade.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${q2_packaging}/quellorbinade.png
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/256x256/apps)
install(FILES ${q2_packaging}/copyright ${q2_made}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quellorbinade)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quellorbinade)
set(CPACK_PACKAGE_VERSION ${Q2_DEB_VERSION})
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
