if(TAMZO_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -g -O1)
    add_link_options(-fsanitize=thread)
elseif(TAMZO_SANITIZER STREQUAL "address")
    # Undefined behaviour ends the run at its first report, as a memory error does; a report
    # that only scrolls past leaves the run green.
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
endif()
