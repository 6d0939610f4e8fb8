# The Debian changelog of a native package: one entry for the version the
# build made (Q2_VERSION_TEXT), dated with the last commit, so a build of one
# commit gives the same file.
#   cmake -DQ2_SOURCE_DIR=... -DQ2_VERSION_TEXT=... -DQ2_MAINTAINER=... -DQ2_OUTPUT=...
#         -P changelog.cmake
file(STRINGS "${Q2_VERSION_TEXT}" version LIMIT_COUNT 1)
set(date "Thu, 01 Jan 2026 00:00:00 +0000")
find_program(Q2_GIT git)
if(Q2_GIT AND EXISTS "${Q2_SOURCE_DIR}/.git")
  execute_process(COMMAND "${Q2_GIT}" log -1 --format=%aD WORKING_DIRECTORY "${Q2_SOURCE_DIR}"
                  OUTPUT_VARIABLE commit_date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(commit_date)
    set(date "${commit_date}")
  endif()
endif()
file(WRITE "${Q2_OUTPUT}" "quellorbinade (${version}) unstable; urgency=medium

  * Built from the source tree at ${version}.

 -- ${Q2_MAINTAINER}  ${date}
")
