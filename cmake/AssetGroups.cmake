# Embedded asset groups.
#
# tamzo_add_asset_group(<target> NAMESPACE <ns> [EXACT_NAMES] FILES <file>...)
#
# Embeds the files with juceaide. Its getNamedResource keys a resource by an identifier mangled from
# the file name ("hh open.svg" -> hh_open_svg, "label-2-bars.svg" -> label2bars_svg), which callers
# cannot derive from the names they know. With EXACT_NAMES the juceaide tables go into the inner
# namespace <ns>::tables and <ns>::getNamedResource (fileName, size) answers by the exact original
# file name instead; include "<ns>.h", which also declares HEADER_EXTRA (one declaration, no
# semicolon). Without EXACT_NAMES the group is juceaide's standard form.
#
# juceaide writes one source per file; the group compiles them as a few unity batches, which keeps
# several hundred files cheap on a small machine. It also regenerates only when the file list
# changes, so every file is added as a dependency of the generation step.
function(tamzo_add_asset_group target)
    cmake_parse_arguments(ARG "EXACT_NAMES" "NAMESPACE;HEADER_EXTRA" "FILES" ${ARGN})

    set(generated "${CMAKE_CURRENT_BINARY_DIR}/asset_groups/${ARG_NAMESPACE}")
    if(ARG_EXACT_NAMES)
        set(table_namespace "${ARG_NAMESPACE}::tables")
        set(table_header "${ARG_NAMESPACE}Tables.h")
    else()
        set(table_namespace "${ARG_NAMESPACE}")
        set(table_header "${ARG_NAMESPACE}.h")
    endif()

    juce_add_binary_data(${target} NAMESPACE ${table_namespace} HEADER_NAME ${table_header}
                         SOURCES ${ARG_FILES})
    set(juce_folder "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_${target}/JuceLibraryCode")
    add_custom_command(OUTPUT "${juce_folder}/BinaryData1.cpp" APPEND DEPENDS ${ARG_FILES})

    if(ARG_EXACT_NAMES)
        set(header_extra "")
        if(ARG_HEADER_EXTRA)
            string(ASCII 59 semicolon)
            set(header_extra "${ARG_HEADER_EXTRA}${semicolon}")
        endif()
        file(CONFIGURE OUTPUT "${generated}/${ARG_NAMESPACE}.h" @ONLY CONTENT [=[
#pragma once

#include "@table_header@"

namespace @ARG_NAMESPACE@
{
// The juceaide names stay reachable (knob_png, knob_pngSize); a qualified getNamedResource finds the
// exact-name function below first.
using namespace tables;

// Bytes of the embedded file whose name is exactly fileName (case-sensitive), or null and a size of 0.
const char* getNamedResource (const char* fileName, int& sizeInBytes);

// Number of files in the group and their names.
int getNumFiles();
const char* getFileName (int index);
@header_extra@
}
]=])
        file(CONFIGURE OUTPUT "${generated}/${ARG_NAMESPACE}Lookup.cpp" @ONLY CONTENT [=[
#include "@ARG_NAMESPACE@.h"

#include <cstring>

namespace @ARG_NAMESPACE@
{
const char* getNamedResource (const char* fileName, int& sizeInBytes)
{
    sizeInBytes = 0;

    if (fileName == nullptr)
        return nullptr;

    for (int i = 0; i < tables::namedResourceListSize; ++i)
        if (std::strcmp (tables::originalFilenames[i], fileName) == 0)
            return tables::getNamedResource (tables::namedResourceList[i], sizeInBytes);

    return nullptr;
}

int getNumFiles()
{
    return tables::namedResourceListSize;
}

const char* getFileName (int index)
{
    return index >= 0 && index < tables::namedResourceListSize ? tables::originalFilenames[index] : nullptr;
}
}
]=])
        target_sources(${target} PRIVATE "${generated}/${ARG_NAMESPACE}Lookup.cpp")
        target_include_directories(${target} PUBLIC "${generated}" PRIVATE "${juce_folder}")
        set_source_files_properties("${generated}/${ARG_NAMESPACE}Lookup.cpp" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()

    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 48
                                               POSITION_INDEPENDENT_CODE ON)
endfunction()

# Lists the files of one asset folder in a fixed order.
function(tamzo_asset_files out_var folder)
    file(GLOB files CONFIGURE_DEPENDS "${folder}/*.png" "${folder}/*.jpg" "${folder}/*.svg"
                                      "${folder}/*.ttf" "${folder}/*.tamzopreset")
    list(SORT files)
    set(${out_var} ${files} PARENT_SCOPE)
endfunction()
