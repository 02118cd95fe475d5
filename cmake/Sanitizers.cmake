if(TAMZO_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -g -O1)
    add_link_options(-fsanitize=thread)
elseif(TAMZO_SANITIZER STREQUAL "address")
    # Undefined behaviour ends the run at its first report, as a memory error does; a report
    # that only scrolls past leaves the run green.
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
    # The undefined-behaviour checks are for this code. The framework's own code has its habits
    # (its FLAC reader shifts negative samples left, its number parser lets a long exponent
    # overflow an int), which no change here can mend: it is checked for memory errors only,
    # once JUCE has said where its modules are.
    function(tamzo_check_framework_for_memory_errors_only)
        file(GLOB frameworkSources "${JUCE_MODULES_DIR}/*/*.cpp")
        set_source_files_properties(${frameworkSources} PROPERTIES COMPILE_OPTIONS "-fno-sanitize=undefined")
    endfunction()
    cmake_language(DEFER CALL tamzo_check_framework_for_memory_errors_only)
endif()
