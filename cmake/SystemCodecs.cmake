# Debian's JUCE leaves out the codec sources it would otherwise compile in;
# the system libraries take their place.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TAMZO_CODECS REQUIRED IMPORTED_TARGET
    flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib)
add_library(tamzo_system_codecs INTERFACE)
target_link_libraries(tamzo_system_codecs INTERFACE PkgConfig::TAMZO_CODECS)
add_library(tamzo::system_codecs ALIAS tamzo_system_codecs)
