# Every source under src/ belongs to the one shared-code library.
file(GLOB_RECURSE TAMZO_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/*.h)

# The voice's render loop is written as element-wise stages over short arrays; GCC only turns
# their selects into vector code when it may assume that floating-point operations never trap
# (nothing here enables traps). The results are unchanged.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/src/voice/DrumSynthVoiceRender.cpp
    PROPERTIES COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-fno-trapping-math>")
