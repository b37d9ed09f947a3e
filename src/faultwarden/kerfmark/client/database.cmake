# The crash report database. Included from the folder above, beside this folder's other targets.
set(dir ${CMAKE_CURRENT_LIST_DIR})

# The file formats, which make no Windows call.
add_module(kerfmark_database_format
  SOURCES
    ${dir}/metadata_image.cc ${dir}/metadata_image.h
    ${dir}/settings_data.cc ${dir}/settings_data.h
    ${dir}/uuid.cc ${dir}/uuid.h
  DEPS mini_ostrivel_base_text)

add_test_program(kerfmark_database_format_test
  SOURCES ${dir}/metadata_image_test.cc ${dir}/settings_data_test.cc ${dir}/uuid_test.cc
  DEPS kerfmark_database_format)

if(TALLYHOLD_FUZZERS)
  add_fuzzer(metadata_image_fuzzer RUNS 200000
    SOURCES ${dir}/metadata_image_fuzzer.cc
    DEPS kerfmark_database_format)
endif()

if(WIN32)
  add_module(kerfmark_database
    SOURCES
      ${dir}/crash_report_database.cc ${dir}/crash_report_database.h
      ${dir}/crash_report_database_win.cc
      ${dir}/report_metadata.cc ${dir}/report_metadata.h
      ${dir}/report_writer.cc
      ${dir}/settings.cc ${dir}/settings.h
      ${dir}/upload_report.cc
      ${dir}/uuid_generate.cc
    DEPS kerfmark_database_format kerfmark_util_file absl::function_ref absl::strings)

  add_module(kerfmark_database_test_support
    SOURCES ${dir}/database_test_support.cc ${dir}/database_test_support.h
    DEPS kerfmark_database test_process GTest::gtest)

  add_test_program(kerfmark_database_test
    SOURCES
      ${dir}/crash_report_database_test.cc
      ${dir}/report_writer_test.cc
      ${dir}/settings_test.cc
      ${dir}/uuid_generate_test.cc
    DEPS kerfmark_database kerfmark_database_test_support mini_ostrivel_log_capture)

  # Replaces the global allocator, to see the largest allocation.
  add_test_program(kerfmark_database_damage_test
    SOURCES ${dir}/crash_report_database_damage_test.cc
    DEPS kerfmark_database_test_support mini_ostrivel_log_capture)

  # Commits reports beside other processes, for the tests of the file locks.
  add_program(kerfmark_database_child
    SOURCES ${dir}/database_child.cc
    DEPS kerfmark_database)

  add_test_program(kerfmark_database_processes_test
    SOURCES ${dir}/crash_report_database_processes_test.cc
    DEPS kerfmark_database_test_support
    NEEDS kerfmark_database_child)
endif()
