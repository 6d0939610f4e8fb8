# ProgramVersion() (src/host/version.h) is defined in a source made at build
# time from `git describe`, so the version follows every commit without a
# new configuration; the source changes only when the version does.
include(version)
set(Q2_VERSION_SOURCE ${CMAKE_BINARY_DIR}/generated/version.cpp)
set(q2_version_command
    ${CMAKE_COMMAND} -DQ2_SOURCE_DIR=${CMAKE_SOURCE_DIR} -DQ2_PROJECT_VERSION=${PROJECT_VERSION}
    -DQ2_OUTPUT=${Q2_VERSION_SOURCE} -P ${CMAKE_SOURCE_DIR}/cmake/version.cmake)
execute_process(COMMAND ${q2_version_command})
add_custom_target(q2_version COMMAND ${q2_version_command} BYPRODUCTS ${Q2_VERSION_SOURCE} VERBATIM)
target_sources(q2_host PRIVATE ${Q2_VERSION_SOURCE})
add_dependencies(q2_host q2_version)
# The version at configuration time, for the package.
q2_describe_version(${CMAKE_SOURCE_DIR} ${PROJECT_VERSION} Q2_VERSION)
