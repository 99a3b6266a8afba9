# Two of the framework's threads look for work on a clock even when there is none, and an instance
# whose editor is closed should cost nothing beside its audio. Both are built from copies of their
# modules in the build folder, each copy checked against the JUCE 7.0.5 file it replaces (another
# framework needs a look first).
#
# - The plug-in's message thread (Linux runs a plug-in's messages on a thread of its own) slept 1 ms
#   in a loop: 1.4 % of a core here. The wrappers are built from a copy of the client module whose
#   thread waits in poll() until there is work, as the framework's own applications do:
#   cmake/juce/juce_LinuxMessageThread.h, which says how it stops. Hosts that drive the loop
#   themselves (a VST3 host's run loop) stop the thread before they take over and start it again
#   when they let go, as before.
# - The timer thread woke every 100 ms at least, timers due or not. The copy waits until the first
#   timer is due; adding or moving a timer already wakes it.
set(patched_modules "${CMAKE_BINARY_DIR}/juce-modules")

# Copies a framework module to the build folder afresh, after checking that `file` in it (a path
# inside the module) is still the one the project's change was made against.
function(velbrook_copy_module module file expected_hash)
    set(original "${JUCE_MODULES_DIR}/${module}/${file}")
    file(SHA256 "${original}" hash)
    if(NOT hash STREQUAL expected_hash)
        message(FATAL_ERROR "${original} is not the file the project changes: compare them and update the change")
    endif()
    file(REMOVE_RECURSE "${patched_modules}/${module}")
    file(COPY "${JUCE_MODULES_DIR}/${module}" DESTINATION "${patched_modules}")
endfunction()

# Points the sources a module's targets compile at the copy.
function(velbrook_build_from_copy module)
    foreach(target ${ARGN})
        get_target_property(sources ${target} INTERFACE_SOURCES)
        list(TRANSFORM sources REPLACE "^${JUCE_MODULES_DIR}/${module}/" "${patched_modules}/${module}/")
        set_property(TARGET ${target} PROPERTY INTERFACE_SOURCES ${sources})
    endforeach()
endfunction()

velbrook_copy_module(juce_audio_plugin_client utility/juce_LinuxMessageThread.h
                     d2f8ea0e9addee01da395adbdfc8a53a6489db3d456ee13735b1807a8c210874)
configure_file("${CMAKE_CURRENT_LIST_DIR}/juce/juce_LinuxMessageThread.h"
               "${patched_modules}/juce_audio_plugin_client/utility/juce_LinuxMessageThread.h" COPYONLY)
velbrook_build_from_copy(juce_audio_plugin_client
                         juce_audio_plugin_client_VST3 juce_audio_plugin_client_LV2 juce_audio_plugin_client_Standalone)

velbrook_copy_module(juce_events timers/juce_Timer.cpp
                     41eb22f6ce94f8fab27f00c371b3e3c7fbd8a4d64fd10b8fdbfa330b48d0fcf5)
set(timer_file "${patched_modules}/juce_events/timers/juce_Timer.cpp")
file(READ "${timer_file}" timer_source)
string(REPLACE "wait (jlimit (1, 100, timeUntilFirstTimer));"
               "wait (jmax (1, timeUntilFirstTimer)); // Velbrook: until the first timer is due, or a second without timers"
               timer_source "${timer_source}")
file(WRITE "${timer_file}" "${timer_source}")
velbrook_build_from_copy(juce_events juce_events)

# The LV2 wrapper names the header by the module's path: the copy's folder comes first.
function(velbrook_use_patched_plugin_client target)
    target_include_directories(${target} BEFORE PRIVATE "${patched_modules}")
endfunction()
