# What is slow to make is kept outside the source tree, and shared by all checkouts.
if(DEFINED ENV{TALLYHOLD_CACHE_DIR})
  set(default_cache_dir $ENV{TALLYHOLD_CACHE_DIR})
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(default_cache_dir $ENV{XDG_CACHE_HOME}/tallyhold)
else()
  set(default_cache_dir $ENV{HOME}/.cache/tallyhold)
endif()
set(TALLYHOLD_CACHE_DIR ${default_cache_dir} CACHE PATH "Holds dependencies and compiled objects")

set(DEPENDENCY_SOURCES ${TALLYHOLD_CACHE_DIR}/sources)
set(fetch_script ${PROJECT_SOURCE_DIR}/scripts/fetch_dependencies.sh)
execute_process(COMMAND ${fetch_script} ${DEPENDENCY_SOURCES} COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${fetch_script})

# No object names a folder of the machine that built it, so that one commit builds the same bytes
# on any machine: a file of the tree or of the dependencies goes by its path below these folders.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
                    -ffile-prefix-map=${TALLYHOLD_CACHE_DIR}/=)

# ccache leaves the prefix maps out of its hash. The namespace keeps the objects made with them apart
# from those made without; within it, whichever folders a map takes away, the object is the same.
find_program(CCACHE ccache REQUIRED)
set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_DIR=${TALLYHOLD_CACHE_DIR}/ccache
    CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_NAMESPACE=file-prefix-map
    ${CCACHE})
