# JUCE's modules are INTERFACE targets whose sources are compiled again inside every target that links them, with
# that target's flags: each plug-in, tool, benchmark and test program built its own copy of JUCE. Here each set of
# flags gets one static library of JUCE's module sources, built once and linked by every target built with those
# flags; the module targets keep their include paths, definitions and system libraries but lose their sources. The
# plug-in client modules (the format wrappers and their utilities) keep theirs: they are compiled with each
# plug-in's own names and codes.

# Takes the sources away from JUCE's module targets; plinkett_add_juce_library compiles them. Call it once, after
# every change to the module targets' sources (the patched copies of src/CMakeLists.txt).
function(plinkett_take_juce_module_sources)
    get_property(taken GLOBAL PROPERTY PLINKETT_JUCE_SOURCES_TAKEN)
    if(taken)
        return()
    endif()
    set_property(GLOBAL PROPERTY PLINKETT_JUCE_SOURCES_TAKEN TRUE)
    file(GLOB module_dirs LIST_DIRECTORIES true RELATIVE "${JUCE_MODULES_DIR}" "${JUCE_MODULES_DIR}/juce_*")
    foreach(module IN LISTS module_dirs)
        if(NOT TARGET ${module} OR module MATCHES "^juce_audio_plugin_client")
            continue()
        endif()
        get_target_property(sources ${module} INTERFACE_SOURCES)
        if(sources)
            set_target_properties(${module} PROPERTIES PLINKETT_JUCE_MODULE_SOURCES "${sources}" INTERFACE_SOURCES "")
        endif()
    endforeach()
endfunction()

# Collects into `out_var` the module `module` (a JUCE module target, with or without juce::) and every JUCE module it
# depends on.
function(_plinkett_juce_module_closure module out_var)
    set(pending "${module}")
    set(found "")
    while(pending)
        list(POP_FRONT pending name)
        string(REGEX REPLACE "^juce::" "" name "${name}")
        if(NOT name MATCHES "^juce_" OR NOT TARGET ${name} OR name IN_LIST found)
            continue()
        endif()
        list(APPEND found ${name})
        get_target_property(links ${name} INTERFACE_LINK_LIBRARIES)
        if(links)
            list(APPEND pending ${links})
        endif()
    endwhile()
    set(${out_var} "${found}" PARENT_SCOPE)
endfunction()

# plinkett_add_juce_library(<target> <module>...): a static library of the JUCE modules named and those they depend
# on. Its users get the modules' include paths, definitions and system libraries; give it the JUCE configuration
# (JUCE_... definitions) PUBLIC, so that every user is compiled with the flags its JUCE was built with.
function(plinkett_add_juce_library target)
    plinkett_take_juce_module_sources()
    add_library(${target} STATIC)
    set(modules "")
    foreach(module IN LISTS ARGN)
        _plinkett_juce_module_closure(${module} closure)
        list(APPEND modules ${closure})
    endforeach()
    list(REMOVE_DUPLICATES modules)
    foreach(module IN LISTS modules)
        get_target_property(sources ${module} PLINKETT_JUCE_MODULE_SOURCES)
        if(sources)
            target_sources(${target} PRIVATE ${sources})
        endif()
    endforeach()
    target_link_libraries(${target} PUBLIC ${ARGN})
    # As JUCE builds a plug-in's shared code: position-independent, and nothing exported from a library it goes into.
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE TRUE C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN TRUE)
endfunction()
