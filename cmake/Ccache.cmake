find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    # JUCE stamps __DATE__/__TIME__ into a few units; without sloppiness ccache never hits.
    set(ENV{CCACHE_SLOPPINESS} "time_macros,include_file_mtime,include_file_ctime")
    set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} ${CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})
endif()
