# What `cmake --install` lays out for a host:
#
#   bin/        tallyhold.dll, faultwarden.dll
#   lib/        their import libraries
#   include/    tallyhold.h, faultwarden.h
#   proto/      every schema, under the path by which it registers, for readers of the batches
#   licenses/   the notices of what the DLLs carry of others' code

install(TARGETS tallyhold faultwarden RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION include FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/proto/ DESTINATION proto
        FILES_MATCHING PATTERN "*.proto" PATTERN tests EXCLUDE)

# Linked into the DLLs, with the file in which each states its licence. Benchmark and GoogleTest
# serve only our own programs, and are not shipped.
set(_shipped_dependencies abseil/LICENSE protobuf/LICENSE icu/LICENSE farmhash/COPYING)
foreach(notice IN LISTS _shipped_dependencies)
  cmake_path(GET notice PARENT_PATH dependency)
  install(FILES ${DEPENDENCY_SOURCES}/${notice} DESTINATION licenses/${dependency})
endforeach()

# The MinGW-w64 start-up code and thread library, which -static links into both DLLs. The
# distribution's package states their licences.
set(_mingw_runtime_notice /usr/share/doc/mingw-w64-common/copyright)
if(NOT EXISTS ${_mingw_runtime_notice})
  message(FATAL_ERROR "The licence notice of the MinGW-w64 runtime is missing: "
                      "${_mingw_runtime_notice} comes with the package mingw-w64-common.")
endif()
install(FILES ${_mingw_runtime_notice} DESTINATION licenses/mingw-w64 RENAME COPYRIGHT)
