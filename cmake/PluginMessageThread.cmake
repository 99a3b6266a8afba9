# On Linux the framework runs a plug-in's messages on a thread of its own, and in JUCE 7 that thread
# looks for work every millisecond (Thread::sleep (1) in a loop): 1.4 % of a core here with nothing
# to do, more than a fresh instance's whole audio. The plug-in wrappers are therefore built from a
# copy of the module in which that thread waits in poll() until there is work, as the framework's
# own applications do: cmake/juce/juce_LinuxMessageThread.h, which says how it stops. Hosts that
# drive the loop themselves (a VST3 host's run loop) stop the thread before they take over and
# start it again when they let go, as before.
set(patched_modules "${CMAKE_BINARY_DIR}/juce-modules")
set(client_copy "${patched_modules}/juce_audio_plugin_client")
set(framework_thread "${JUCE_MODULES_DIR}/juce_audio_plugin_client/utility/juce_LinuxMessageThread.h")

# The copy replaces the framework's file as it is in JUCE 7.0.5: another framework needs a look first.
file(SHA256 "${framework_thread}" framework_thread_hash)
if(NOT framework_thread_hash STREQUAL "d2f8ea0e9addee01da395adbdfc8a53a6489db3d456ee13735b1807a8c210874")
    message(FATAL_ERROR "${framework_thread} is not the one cmake/juce/juce_LinuxMessageThread.h replaces: "
                        "compare the two and update the copy")
endif()

file(REMOVE_RECURSE "${client_copy}")
file(COPY "${JUCE_MODULES_DIR}/juce_audio_plugin_client" DESTINATION "${patched_modules}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/juce/juce_LinuxMessageThread.h" "${client_copy}/utility/juce_LinuxMessageThread.h" COPYONLY)

foreach(format VST3 LV2 Standalone)
    get_target_property(wrapper_sources juce_audio_plugin_client_${format} INTERFACE_SOURCES)
    list(TRANSFORM wrapper_sources REPLACE "^${JUCE_MODULES_DIR}/juce_audio_plugin_client/" "${client_copy}/")
    set_property(TARGET juce_audio_plugin_client_${format} PROPERTY INTERFACE_SOURCES ${wrapper_sources})
endforeach()

# The LV2 wrapper names the header by the module's path: the copy's folder comes first.
function(velbrook_use_patched_plugin_client target)
    target_include_directories(${target} BEFORE PRIVATE "${patched_modules}")
endfunction()
