# ProgramVersion() (src/host/run/version.h) is defined in a source made at build
# time from `git describe`, so the version follows every commit without a
# new configuration; the source changes only when the version does. The same
# step writes the version alone (Q2_VERSION_TEXT), which the package's
# changelog and cpack read, so the package is named as the program it holds.
include(version)
set(Q2_VERSION_SOURCE ${CMAKE_BINARY_DIR}/generated/version.cpp)
set(Q2_VERSION_TEXT ${CMAKE_BINARY_DIR}/generated/version.txt)
set(q2_version_command
    ${CMAKE_COMMAND} -DQ2_SOURCE_DIR=${CMAKE_SOURCE_DIR} -DQ2_PROJECT_VERSION=${PROJECT_VERSION}
    -DQ2_OUTPUT=${Q2_VERSION_SOURCE} -DQ2_VERSION_TEXT=${Q2_VERSION_TEXT}
    -P ${CMAKE_SOURCE_DIR}/cmake/version.cmake)
execute_process(COMMAND ${q2_version_command})
add_custom_target(q2_version COMMAND ${q2_version_command}
                  BYPRODUCTS ${Q2_VERSION_SOURCE} ${Q2_VERSION_TEXT} VERBATIM)
target_sources(q2_host_run PRIVATE ${Q2_VERSION_SOURCE})
add_dependencies(q2_host_run q2_version)
# The version at configuration time; cpack reads the file again when packing.
file(STRINGS ${Q2_VERSION_TEXT} Q2_VERSION LIMIT_COUNT 1)
