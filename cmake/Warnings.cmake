# The project's own sources build without a warning at the level the framework recommends. In CI
# (and wherever it is asked for) a warning in them fails the build, so that none creeps back into
# a newcomer's first build. The framework's sources, which JUCE compiles into the plug-in's own
# target, keep their warnings and never fail the build.
option(TAMZO_WARNINGS_AS_ERRORS "Fail the build on a warning in the project's own sources" "$ENV{CI}")

# tamzo_fail_on_warnings(TARGET...): for targets made only of the project's own sources.
function(tamzo_fail_on_warnings)
    if(TAMZO_WARNINGS_AS_ERRORS)
        foreach(target IN LISTS ARGN)
            target_compile_options(${target} PRIVATE -Werror)
        endforeach()
    endif()
endfunction()

# tamzo_fail_on_warnings_in_sources(SOURCE...): for the project's sources inside a target that
# also compiles the framework's.
function(tamzo_fail_on_warnings_in_sources)
    if(TAMZO_WARNINGS_AS_ERRORS)
        set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS -Werror)
    endif()
endfunction()
