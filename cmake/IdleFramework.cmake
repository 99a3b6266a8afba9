# Some of the framework's threads look for work on a clock even when there is none, and an instance
# should cost nothing beside its audio while its editor is closed, and next to nothing while it shows
# a still page. They are built from copies of their modules in the build folder, each copy checked
# against the JUCE 7.0.5 file it changes (another framework needs a look first).
#
# - The plug-in's message thread (Linux runs a plug-in's messages on a thread of its own) slept 1 ms
#   in a loop: 1.4 % of a core here. The wrappers are built from a copy of the client module whose
#   thread waits in poll() until there is work, as the framework's own applications do:
#   cmake/juce/juce_LinuxMessageThread.h, which says how it stops. Hosts that drive the loop
#   themselves (a VST3 host's run loop) stop the thread before they take over and start it again
#   when they let go, as before.
# - The timer thread woke every 100 ms at least, timers due or not. The copy waits until the first
#   timer is due; adding or moving a timer already wakes it.
# - Every window's vertical-blank timer ran at the display's rate (60 Hz) for as long as the window
#   lived, drawing or not: about 0.4 % of a core with the editor open on a still page. In the copy
#   it runs while the window has something to draw, and for the 3 s after which the window lets go
#   of its drawing buffer; a repaint starts it again. A vertical-blank listener (the framework's
#   VBlankAttachment, AnimatedAppComponent) keeps it running once it runs, but does not start it:
#   the plug-in uses none.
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

# Replaces `old` with `new` in a copied file; `old` must be there.
function(velbrook_patch_copy file old new)
    file(READ "${file}" source)
    string(FIND "${source}" "${old}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "${file}: the text to change is not there")
    endif()
    string(REPLACE "${old}" "${new}" source "${source}")
    file(WRITE "${file}" "${source}")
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
velbrook_patch_copy("${patched_modules}/juce_events/timers/juce_Timer.cpp"
    "wait (jlimit (1, 100, timeUntilFirstTimer));"
    "wait (jmax (1, timeUntilFirstTimer)); // Velbrook: until the first timer is due, or a second without timers")
velbrook_build_from_copy(juce_events juce_events)

velbrook_copy_module(juce_gui_basics native/juce_linux_Windowing.cpp
                     20c9f9c5ca1276c63fff0ee6013ae73bb77ce47b82f3282e8bd2c358d0c3fd5c)
set(windowing_file "${patched_modules}/juce_gui_basics/native/juce_linux_Windowing.cpp")
velbrook_patch_copy("${windowing_file}"
    "regionsNeedingRepaint.add (area * peer.currentScaleFactor);"
    "regionsNeedingRepaint.add (area * peer.currentScaleFactor);
            peer.updateVBlankTimer(); // Velbrook: runs while there is something to draw")
velbrook_patch_copy("${windowing_file}"
    "        void performAnyPendingRepaintsNow()"
    "        // Velbrook: nothing to draw, nothing queued and the buffer let go.
        bool isIdle() const
        {
            return regionsNeedingRepaint.isEmpty() && image.isNull()
                && XWindowSystem::getInstance()->getNumPaintsPendingForWindow (peer.windowH) == 0;
        }

        void performAnyPendingRepaintsNow()")
velbrook_patch_copy("${windowing_file}"
    "            repainter->dispatchDeferredRepaints();
    }"
    "            repainter->dispatchDeferredRepaints();

        // Velbrook: sleeps until the next repaint.
        if (vBlankListeners.isEmpty() && (repainter == nullptr || repainter->isIdle()))
            vBlankManager.stopTimer();
    }")
velbrook_build_from_copy(juce_gui_basics juce_gui_basics)

# The LV2 wrapper names the header by the module's path: the copy's folder comes first.
function(velbrook_use_patched_plugin_client target)
    target_include_directories(${target} BEFORE PRIVATE "${patched_modules}")
endfunction()
