# The program's version: what `git describe` says of the source tree (its
# last tag "vX.Y.Z", commits since and the commit, "dirty" with changes),
# the project version with the commit where no tag is reachable, and the
# project version alone outside a git checkout. The parts are joined with
# "+", as in 2.0.0+gabc1234 or 2.0.0+3+gabc1234+dirty: one form for the
# program and its Debian package, where a "-" would start a Debian revision.
#
# Included, it defines q2_describe_version. Run as a script
#   cmake -DQ2_SOURCE_DIR=... -DQ2_PROJECT_VERSION=... -DQ2_OUTPUT=...
#         [-DQ2_VERSION_TEXT=...] -P version.cmake
# it writes the C++ source that holds the version (and the version alone, a
# line of text, for the package), touching each only when the version changed
# (so a build recompiles nothing when nothing changed).

function(q2_describe_version source_dir project_version out)
  set(version ${project_version})
  find_program(Q2_GIT git)
  if(Q2_GIT AND EXISTS ${source_dir}/.git)
    execute_process(
      COMMAND ${Q2_GIT} describe --tags --match "v[0-9]*" --dirty
      WORKING_DIRECTORY ${source_dir}
      OUTPUT_VARIABLE described
      RESULT_VARIABLE described_rc
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(described_rc EQUAL 0 AND described)
      string(REGEX REPLACE "^v" "" version "${described}")
    else()
      execute_process(
        COMMAND ${Q2_GIT} describe --always --dirty
        WORKING_DIRECTORY ${source_dir}
        OUTPUT_VARIABLE commit
        RESULT_VARIABLE commit_rc
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(commit_rc EQUAL 0 AND commit)
        set(version "${project_version}-g${commit}")
      endif()
    endif()
  endif()
  string(REPLACE "-" "+" version "${version}")
  set(${out} "${version}" PARENT_SCOPE)
endfunction()

function(q2_write_if_changed path text)
  set(old "")
  if(EXISTS "${path}")
    file(READ "${path}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${path}" "${text}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND Q2_OUTPUT)
  q2_describe_version("${Q2_SOURCE_DIR}" "${Q2_PROJECT_VERSION}" version)
  q2_write_if_changed("${Q2_OUTPUT}" "// Made by cmake/version.cmake at build time.\n#include \"host/run/version.h\"\n\nnamespace host {\n\nconst char* ProgramVersion() { return \"${version}\"; }\n\n}  // namespace host\n")
  if(Q2_VERSION_TEXT)
    q2_write_if_changed("${Q2_VERSION_TEXT}" "${version}\n")
  endif()
endif()
