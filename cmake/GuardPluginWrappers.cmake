# The framework's VST3 wrapper trusts what hosts and project files hand it: it
# reads a saved state's trailer (the bypass state behind the plug-in's own
# bytes) trusting the 64-bit length stored in it, and it stores whatever
# normalised value a host sends, NaN included. The wrapper ships inside our
# binary, so we compile a guarded copy of it instead of the original; the
# framework itself stays untouched. Each guard
# replaces one exact piece of the framework's code: if a framework update
# moves that code, configuring fails here rather than shipping an unguarded
# wrapper.

function(_tarnwick_guard content_var original guarded)
    string(FIND "${${content_var}}" "${original}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "GuardPluginWrappers: a framework wrapper no longer contains the code a guard replaces; "
                            "check how it handles state and parameter values and update the guard:\n${original}")
    endif()
    string(REPLACE "${original}" "${guarded}" replaced "${${content_var}}")
    set(${content_var} "${replaced}" PARENT_SCOPE)
endfunction()

# Reads the wrapper of a plug-in format: its module source, or for JUCE 7
# the file in the module's format folder that the module source includes.
function(_tarnwick_read_wrapper format wrapper_var content_var)
    get_target_property(sources juce_audio_plugin_client_${format} INTERFACE_SOURCES)
    list(FILTER sources INCLUDE REGEX "juce_audio_plugin_client_${format}\\.cpp$")
    list(LENGTH sources found)
    if(NOT found EQUAL 1)
        message(FATAL_ERROR "GuardPluginWrappers: the framework's ${format} wrapper source was not found")
    endif()

    get_filename_component(module_dir "${sources}" DIRECTORY)
    set(wrapper "${sources}")
    if(EXISTS "${module_dir}/${format}/juce_${format}_Wrapper.cpp")
        set(wrapper "${module_dir}/${format}/juce_${format}_Wrapper.cpp")
    endif()

    file(READ "${wrapper}" content)
    set(${wrapper_var} "${wrapper}" PARENT_SCOPE)
    set(${content_var} "${content}" PARENT_SCOPE)
endfunction()

# Compiles the guarded content for the format's wrapper target instead of the
# framework's file.
function(_tarnwick_use_guarded_wrapper format wrapper content)
    get_filename_component(wrapper_dir "${wrapper}" DIRECTORY)
    set(guarded "${CMAKE_BINARY_DIR}/guarded-wrappers/juce_audio_plugin_client_${format}.cpp")
    file(WRITE "${guarded}.new"
        "// Generated from ${wrapper} by cmake/GuardPluginWrappers.cmake.\n"
        "#include \"${CMAKE_CURRENT_SOURCE_DIR}/plugin/state/StreamedTreeCheck.h\"\n"
        "#line 1 \"${wrapper}\"\n"
        "${content}")
    configure_file("${guarded}.new" "${guarded}" COPYONLY) # touched only when it changes
    file(REMOVE "${guarded}.new")

    # Its relative includes resolve from the original's folder.
    set_source_files_properties("${guarded}" PROPERTIES INCLUDE_DIRECTORIES "${wrapper_dir}")
    get_target_property(sources juce_audio_plugin_client_${format} INTERFACE_SOURCES)
    list(TRANSFORM sources REPLACE ".*juce_audio_plugin_client_${format}\\.cpp$" "${guarded}")
    set_target_properties(juce_audio_plugin_client_${format} PROPERTIES INTERFACE_SOURCES "${sources}")
endfunction()

function(tarnwick_guard_vst3_wrapper)
    _tarnwick_read_wrapper(VST3 wrapper content)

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

    _tarnwick_use_guarded_wrapper(VST3 "${wrapper}" "${content}")
endfunction()
