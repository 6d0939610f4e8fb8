# The program's version: what `git describe` says of the source tree (its
# last tag "vX.Y.Z", commits since and the commit, "-dirty" with changes),
# the project version with the commit where no tag is reachable, and the
# project version alone outside a git checkout.
#
# Included, it defines q2_describe_version. Run as a script
#   cmake -DQ2_SOURCE_DIR=... -DQ2_PROJECT_VERSION=... -DQ2_OUTPUT=... -P version.cmake
# it writes the C++ source that holds the version, touching it only when the
# version changed (so a build recompiles nothing when nothing changed).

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
  set(${out} "${version}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND Q2_OUTPUT)
  q2_describe_version("${Q2_SOURCE_DIR}" "${Q2_PROJECT_VERSION}" version)
  set(text "// Made by cmake/version.cmake at build time.\n#include \"host/version.h\"\n\nnamespace host {\n\nconst char* ProgramVersion() { return \"${version}\"; }\n\n}  // namespace host\n")
  set(old "")
  if(EXISTS "${Q2_OUTPUT}")
    file(READ "${Q2_OUTPUT}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${Q2_OUTPUT}" "${text}")
  endif()
endif()
