# The framework's plug-in wrappers trust what hosts and project files hand
# them. They ship inside our binaries, so each format's wrapper is compiled
# from a guarded copy: the framework's file with this folder's patches for
# that framework version applied, one patch per guard, each naming in its
# first line the host input it bounds, or what it offers that the wrapper
# lacks or mends in it. The patches are call sites: the checks
# and the code they call are the guard library's (guards/), which the
# guarded copy includes first. A patch that does not apply exactly fails
# configuration, so a framework update never ships an unguarded wrapper; the
# framework itself stays untouched.

set(_tarnwick_patches_dir "${CMAKE_CURRENT_LIST_DIR}")
get_filename_component(_tarnwick_project_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE) # holds guards/

# The file the format's module source compiles: the module source itself, or
# the one wrapper file it includes (JUCE 7).
function(_tarnwick_wrapper_source format module_source_var wrapper_var)
    get_target_property(sources juce_audio_plugin_client_${format} INTERFACE_SOURCES)
    list(FILTER sources INCLUDE REGEX "juce_audio_plugin_client_${format}\\.cpp$")
    list(LENGTH sources found)
    if(NOT found EQUAL 1)
        message(FATAL_ERROR "Guards: the framework's ${format} wrapper source was not found")
    endif()

    set(wrapper "${sources}")
    file(STRINGS "${sources}" included REGEX "^#include \"[^\"]+\\.cpp\"")
    list(LENGTH included includes)
    if(includes EQUAL 1)
        string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" relative "${included}")
        get_filename_component(module_dir "${sources}" DIRECTORY)
        set(wrapper "${module_dir}/${relative}")
    endif()

    set(${module_source_var} "${sources}" PARENT_SCOPE)
    set(${wrapper_var} "${wrapper}" PARENT_SCOPE)
endfunction()

# A version's patches, in name order. A folder with a file `based-on`, which
# names another version's folder, holds only the patches that differ from
# that version's; the other version's patches of other names apply too, at
# the lines where this version's wrapper has their code (their context
# still matches exactly).
function(_tarnwick_patch_list patch_folder out_var)
    file(GLOB patches CONFIGURE_DEPENDS "${patch_folder}/*.patch")
    if(EXISTS "${patch_folder}/based-on")
        file(STRINGS "${patch_folder}/based-on" base LIMIT_COUNT 1)
        set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_folder}/based-on")
        _tarnwick_patch_list("${_tarnwick_patches_dir}/${base}" inherited)
        foreach(patch IN LISTS inherited)
            get_filename_component(name "${patch}" NAME)
            if(NOT EXISTS "${patch_folder}/${name}")
                list(APPEND patches "${patch}")
            endif()
        endforeach()
    endif()

    set(keyed "")
    foreach(patch IN LISTS patches)
        get_filename_component(name "${patch}" NAME)
        list(APPEND keyed "${name}|${patch}")
    endforeach()
    list(SORT keyed)
    list(TRANSFORM keyed REPLACE "^[^|]*\\|" "")
    set(${out_var} "${keyed}" PARENT_SCOPE)
endfunction()

# The framework header that a patch changes where it is not the wrapper
# itself: the wrapper includes it as <PATH/NAME>, from a folder above the
# wrapper's or from one of the `roots`. Returns PATH/NAME and the header's file.
function(_tarnwick_included_header wrapper name roots relative_var file_var)
    file(STRINGS "${wrapper}" included REGEX "^#include <[^>]*/${name}>")
    list(LENGTH included found)
    if(NOT found EQUAL 1)
        message(FATAL_ERROR "Guards: ${wrapper} does not include ${name}, which a patch changes")
    endif()
    string(REGEX REPLACE "^#include <([^>]+)>.*" "\\1" relative "${included}")

    get_filename_component(folder "${wrapper}" DIRECTORY)
    while(NOT EXISTS "${folder}/${relative}")
        get_filename_component(parent "${folder}" DIRECTORY)
        if(parent STREQUAL folder)
            set(folder "")
            break()
        endif()
        set(folder "${parent}")
    endwhile()
    foreach(root IN LISTS roots)
        if(NOT folder AND EXISTS "${root}/${relative}")
            set(folder "${root}")
        endif()
    endforeach()
    if(NOT folder)
        message(FATAL_ERROR "Guards: ${relative}, which a patch changes, was not found above ${wrapper} or in ${roots}")
    endif()

    set(${relative_var} "${relative}" PARENT_SCOPE)
    set(${file_var} "${folder}/${relative}" PARENT_SCOPE)
endfunction()

# A framework file as the patches see it: the framework's files end their
# lines in CR LF, the patches in LF.
function(_tarnwick_copy_for_patching source destination)
    file(READ "${source}" content)
    string(REPLACE "\r\n" "\n" content "${content}")
    file(WRITE "${destination}" "${content}")
endfunction()

# A guarded copy of a wrapper source, named `guarded_name`: the patches
# applied in order, the guard library's `headers` in front. A patch may
# change a framework header that the wrapper includes instead (found above
# the wrapper or in the include folders `header_roots`): the guarded copy
# then includes a guarded copy of that header. Returns the copy's path in
# `out_var`.
function(_tarnwick_guarded_copy wrapper patch_folder description headers header_roots guarded_name out_var)
    _tarnwick_patch_list("${patch_folder}" patches)

    if(NOT patches)
        message(FATAL_ERROR "Guards: there are no guards for ${description}; "
                            "make them in ${patch_folder} before building against it (patches/refresh.sh)")
    endif()

    get_filename_component(wrapper_name "${wrapper}" NAME)
    get_filename_component(folder_name "${patch_folder}" NAME)
    set(based_on "")
    if(EXISTS "${patch_folder}/based-on")
        file(STRINGS "${patch_folder}/based-on" based_on LIMIT_COUNT 1)
        set(based_on " and those of patches/${based_on}/ it does not replace")
    endif()
    set(work "${CMAKE_BINARY_DIR}/guarded-wrappers/${folder_name}")
    file(REMOVE_RECURSE "${work}")
    _tarnwick_copy_for_patching("${wrapper}" "${work}/${wrapper_name}")
    set(guarded_headers "")
    set(quoted_dirs "")

    foreach(patch IN LISTS patches)
        file(STRINGS "${patch}" target REGEX "^\\+\\+\\+ b/" LIMIT_COUNT 1)
        string(REGEX REPLACE "^\\+\\+\\+ b/([^\t ]+).*" "\\1" target "${target}")
        set(patched "${work}/${wrapper_name}")
        set(original "${wrapper}")
        if(NOT target STREQUAL wrapper_name)
            _tarnwick_included_header("${wrapper}" "${target}" "${header_roots}" relative original)
            set(patched "${work}/headers/${relative}")
            if(NOT relative IN_LIST guarded_headers)
                _tarnwick_copy_for_patching("${original}" "${patched}")
                list(APPEND guarded_headers "${relative}")
                # Its own quoted includes resolve from the original's folder.
                get_filename_component(original_dir "${original}" DIRECTORY)
                list(APPEND quoted_dirs "-iquote${original_dir}")
                set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")
            endif()
        endif()
        execute_process(
            COMMAND "${TARNWICK_PATCH}" --batch --forward --fuzz=0 --no-backup-if-mismatch --reject-file=- --quiet
                    "${patched}" "${patch}"
            RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if(failed)
            message(FATAL_ERROR "Guards: ${patch} does not apply to ${description}, ${original}:\n${output}")
        endif()
    endforeach()

    # The guarded headers, found ahead of the framework's own.
    set(headers_dir "${CMAKE_BINARY_DIR}/guarded-wrappers/${guarded_name}.headers")
    if(NOT guarded_headers)
        file(REMOVE_RECURSE "${headers_dir}")
    endif()
    foreach(relative IN LISTS guarded_headers)
        configure_file("${work}/headers/${relative}" "${headers_dir}/${relative}" COPYONLY) # touched only when it changes
    endforeach()

    file(READ "${work}/${wrapper_name}" content)
    set(includes "")
    foreach(header IN LISTS headers)
        string(APPEND includes "#include \"guards/${header}\"\n")
    endforeach()
    set(guarded "${CMAKE_BINARY_DIR}/guarded-wrappers/${guarded_name}")
    file(WRITE "${guarded}.new"
        "// Generated from ${description}, ${wrapper}\n"
        "// with the patches in patches/${folder_name}/${based_on} applied.\n"
        "// The checks are compiled as the wrapper is, outside the sanitizer's\n"
        "// vptr check, so that the declarations the two share agree.\n"
        "#include <juce_core/system/juce_CompilerWarnings.h>\n"
        "JUCE_BEGIN_NO_SANITIZE (\"vptr\")\n"
        "${includes}"
        "JUCE_END_NO_SANITIZE\n"
        "${content}")
    configure_file("${guarded}.new" "${guarded}" COPYONLY) # touched only when it changes
    file(REMOVE "${guarded}.new")

    # Configuration runs again when the wrapper or a guard changes.
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${wrapper}" ${patches})

    # Its relative includes resolve from the original's folder, the guards
    # from the project's (a path the compiler cache reads as relative).
    get_filename_component(wrapper_dir "${wrapper}" DIRECTORY)
    set(include_dirs "${wrapper_dir};${_tarnwick_project_dir}")
    if(guarded_headers)
        list(PREPEND include_dirs "${headers_dir}")
    endif()
    set_source_files_properties("${guarded}" PROPERTIES INCLUDE_DIRECTORIES "${include_dirs}" COMPILE_OPTIONS "${quoted_dirs}")
    set(${out_var} "${guarded}" PARENT_SCOPE)
endfunction()

function(_tarnwick_guard_wrapper format)
    _tarnwick_wrapper_source(${format} module_source wrapper)
    _tarnwick_guarded_copy("${wrapper}" "${_tarnwick_patches_dir}/juce-${JUCE_VERSION}" "JUCE ${JUCE_VERSION}'s ${format} wrapper"
                           WrapperGuards.h "" juce_audio_plugin_client_${format}.cpp guarded)
    get_target_property(sources juce_audio_plugin_client_${format} INTERFACE_SOURCES)
    list(TRANSFORM sources REPLACE ".*juce_audio_plugin_client_${format}\\.cpp$" "${guarded}")
    set_target_properties(juce_audio_plugin_client_${format} PROPERTIES INTERFACE_SOURCES "${sources}")
endfunction()

# Guards the wrappers of the formats being built.
function(tarnwick_guard_wrappers)
    find_program(TARNWICK_PATCH patch REQUIRED)

    foreach(format IN ITEMS VST3)
        if(format IN_LIST TARNWICK_FORMATS)
            _tarnwick_guard_wrapper(${format})
        endif()
    endforeach()
endfunction()

# Guards the CLAP wrapper of the CLAP extensions (clap-juce-extensions),
# whose patches are in patches/clap-juce-extensions/, some of them for the
# CLAP helpers' headers.
function(tarnwick_guard_clap_wrapper)
    get_target_property(sources clap_juce_sources INTERFACE_SOURCES)
    set(wrapper "${sources}")
    list(FILTER wrapper INCLUDE REGEX "clap-juce-wrapper\\.cpp$")
    get_target_property(helpers clap-helpers INTERFACE_INCLUDE_DIRECTORIES)
    _tarnwick_guarded_copy("${wrapper}" "${_tarnwick_patches_dir}/clap-juce-extensions" "the CLAP extensions' wrapper"
                           "WrapperGuards.h;ClapGuards.h" "${helpers}" clap-juce-wrapper.cpp guarded)
    list(TRANSFORM sources REPLACE ".*clap-juce-wrapper\\.cpp$" "${guarded}")
    set_target_properties(clap_juce_sources PROPERTIES INTERFACE_SOURCES "${sources}")
endfunction()
