# VELBROOK_SANITIZE builds the program's own code with the compiler's sanitizers, in a build folder
# of its own: "address,undefined" (make sanitize) or "thread" (make tsan). A finding ends the
# program, so it fails its test.
#
# For address and undefined behaviour only our own units are instrumented. The framework's are
# compiled exactly as in the ordinary build and come from the compiler cache, which turns an hour's
# build on a small machine into minutes; the run-time library still watches every allocation of
# the whole process.
#
# ThreadSanitizer instruments every unit, the framework's included: it sees only the atomics of
# code it instrumented, so an uninstrumented framework shows its own reference counts and message
# hand-overs as races (and hides real ones behind them). For the same reason a target whose threads
# all belong to a library nobody instrumented (the web-view helper: WebKit's) is left out of it by
# setting its VELBROOK_NO_THREAD_SANITIZER property.
set(VELBROOK_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread")

if(VELBROOK_SANITIZE STREQUAL "thread")
    set(unless_opted_out "$<NOT:$<BOOL:$<TARGET_PROPERTY:VELBROOK_NO_THREAD_SANITIZER>>>")
    add_compile_options("$<${unless_opted_out}:-fsanitize=thread;-fno-omit-frame-pointer>")
    add_link_options("$<${unless_opted_out}:-fsanitize=thread>")
elseif(VELBROOK_SANITIZE)
    add_link_options(-fsanitize=${VELBROOK_SANITIZE})
endif()

# Called once every target exists: instruments each target's own sources.
function(velbrook_sanitize_own_sources directory)
    if(NOT VELBROOK_SANITIZE OR VELBROOK_SANITIZE STREQUAL "thread")
        return()
    endif()
    # -O1 and line tables only: quick to build, fast enough for the torture test, and every report
    # still names its lines.
    set(flags -fsanitize=${VELBROOK_SANITIZE} -fno-omit-frame-pointer -O1 -g1)
    if(VELBROOK_SANITIZE MATCHES "undefined")
        list(APPEND flags -fno-sanitize-recover=undefined)
    endif()

    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(sources ${target} SOURCES)
        if(NOT sources)
            continue()
        endif()
        get_target_property(target_dir ${target} SOURCE_DIR)
        set(own)
        foreach(source IN LISTS sources)
            get_filename_component(path ${source} ABSOLUTE BASE_DIR ${target_dir})
            if(path MATCHES "\\.(cpp|c)$" AND path MATCHES "^${PROJECT_SOURCE_DIR}/" AND NOT path MATCHES "/juce_")
                list(APPEND own ${path})
            endif()
        endforeach()
        if(own)
            set_property(SOURCE ${own} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS ${flags})
        endif()
    endforeach()

    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        velbrook_sanitize_own_sources(${subdirectory})
    endforeach()
endfunction()
