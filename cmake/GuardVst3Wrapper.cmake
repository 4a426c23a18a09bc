# The framework's VST3 wrapper reads a saved state's trailer (the bypass state
# behind the plug-in's own bytes) trusting the 64-bit length stored in it, and
# stores whatever normalised value a host sends, NaN included. Project files
# and hosts are not to be trusted that far, and the wrapper ships inside our
# binary, so we compile a guarded copy of it instead of the original: the
# framework itself stays untouched. Each guard replaces one exact piece of the
# framework's code; if a framework update moves that code, configuring fails
# here rather than shipping the unguarded wrapper.

function(_tarnwick_guard content_var original guarded)
    string(FIND "${${content_var}}" "${original}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "GuardVst3Wrapper: the framework's VST3 wrapper no longer contains the code this guard "
                            "replaces; check its state and parameter handling and update the guard:\n${original}")
    endif()
    string(REPLACE "${original}" "${guarded}" replaced "${${content_var}}")
    set(${content_var} "${replaced}" PARENT_SCOPE)
endfunction()

function(tarnwick_guard_vst3_wrapper)
    get_target_property(wrapper_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(FILTER wrapper_sources INCLUDE REGEX "juce_audio_plugin_client_VST3\\.cpp$")
    list(LENGTH wrapper_sources found)
    if(NOT found EQUAL 1)
        message(FATAL_ERROR "GuardVst3Wrapper: the framework's VST3 wrapper source was not found")
    endif()

    # JUCE 7 keeps the wrapper in a file that its module source includes.
    set(module_source "${wrapper_sources}")
    get_filename_component(module_dir "${module_source}" DIRECTORY)
    set(wrapper "${module_source}")
    if(EXISTS "${module_dir}/VST3/juce_VST3_Wrapper.cpp")
        set(wrapper "${module_dir}/VST3/juce_VST3_Wrapper.cpp")
    endif()
    get_filename_component(wrapper_dir "${wrapper}" DIRECTORY)
    file(READ "${wrapper}" content)

    # A trailer whose length does not fit the blob counts as absent, and its
    # private data reaches the framework's tree reader only if it is bounded.
    _tarnwick_guard(content [[
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                if (privateDataSize > 0)
                    setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                size -= sizeof (uint64);
]] [[
                const auto trailerOverhead = (uint64) jucePrivDataIdentifierSize + 2 * sizeof (uint64);

                if (size >= trailerOverhead && privateDataSize <= size - trailerOverhead)
                {
                    size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                    if (privateDataSize > 0 && tarnwick::isBoundedStreamedTree (buffer + size, (size_t) privateDataSize))
                        setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                    size -= sizeof (uint64);
                }
]])

    # A NaN or infinite normalised value from the host leaves a parameter at
    # the value it had, in the controller and in the processor.
    _tarnwick_guard(content [[
static void setValueAndNotifyIfChanged (AudioProcessorParameter& param, float newValue)
{
]] [[
static void setValueAndNotifyIfChanged (AudioProcessorParameter& param, float newValue)
{
    if (! std::isfinite (newValue))
        return;

]])
    _tarnwick_guard(content [[
            v = jlimit (0.0, 1.0, v);
]] [[
            if (! std::isfinite (v))
                return false;

            v = jlimit (0.0, 1.0, v);
]])

    set(guarded "${CMAKE_BINARY_DIR}/guarded-vst3-wrapper/juce_audio_plugin_client_VST3.cpp")
    file(WRITE "${guarded}.new"
        "// Generated from ${wrapper} by cmake/GuardVst3Wrapper.cmake.\n"
        "#include \"${CMAKE_CURRENT_SOURCE_DIR}/plugin/state/StreamedTreeCheck.h\"\n"
        "#line 1 \"${wrapper}\"\n"
        "${content}")
    configure_file("${guarded}.new" "${guarded}" COPYONLY) # touched only when it changes
    file(REMOVE "${guarded}.new")

    # Its relative includes resolve from the original's folder.
    set_source_files_properties("${guarded}" PROPERTIES INCLUDE_DIRECTORIES "${wrapper_dir}")
    get_target_property(all_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(TRANSFORM all_sources REPLACE ".*juce_audio_plugin_client_VST3\\.cpp$" "${guarded}")
    set_target_properties(juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "${all_sources}")
endfunction()
