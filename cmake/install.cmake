# What `cmake --install` lays out for a host:
#
#   bin/        tallyhold.dll, faultwarden.dll, stripped, and beside each its debug information in
#               a .dll.debug file, which the DLL names and a debugger finds
#   lib/        their import libraries
#   include/    tallyhold.h, faultwarden.h
#   proto/      every schema, under the path by which it registers, for readers of the batches
#   licenses/   the notices of what the DLLs carry of others' code

# The build keeps the DLLs whole, for the tests. What a host ships is made beside them, with the
# DLL's own link time, so that it too is the same for one commit anywhere.
set(_shipped_folder ${PROJECT_BINARY_DIR}/shipped)
file(MAKE_DIRECTORY ${_shipped_folder})
foreach(dll IN ITEMS tallyhold faultwarden)
  set(stripped ${_shipped_folder}/${dll}.dll)
  set(debug_information ${stripped}.debug)
  set(stamped ${LINK_TIME_SCRIPT} run ${LINK_TIME_FILE} ${CMAKE_OBJCOPY})
  add_custom_command(
    OUTPUT ${stripped} ${debug_information}
    COMMAND ${stamped} --only-keep-debug $<TARGET_FILE:${dll}> ${debug_information}
    # The link holds the debug file's name and checksum.
    COMMAND ${stamped} --strip-unneeded --add-gnu-debuglink=${dll}.dll.debug $<TARGET_FILE:${dll}>
            ${stripped}
    WORKING_DIRECTORY ${_shipped_folder}
    DEPENDS ${dll} ${LINK_TIME_FILE}
    COMMENT "Stripping ${dll}.dll"
    VERBATIM)
  install(PROGRAMS ${stripped} DESTINATION bin)
  install(FILES ${debug_information} DESTINATION bin)
  install(FILES $<TARGET_LINKER_FILE:${dll}> DESTINATION lib)
  list(APPEND _shipped_files ${stripped} ${debug_information})
endforeach()
add_custom_target(shipped_dlls ALL DEPENDS ${_shipped_files})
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
