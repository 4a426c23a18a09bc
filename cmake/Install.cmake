# Installation and the Debian package.
#
# `cmake --install build` puts the plug-ins into the system's plug-in folders
# under the prefix (/usr/local/lib/vst3 and /usr/local/lib/lv2 by default,
# /usr/lib/... in the package), the VST3 presets into share/vst3/presets and
# the Standalone program into bin as `tarnwick`, with its desktop entry, icons
# and AppStream metadata, and the licences (a machine-readable Debian
# copyright file) and the changelog into share/doc/tarnwick.
# scripts/install-user.sh installs the plug-ins, presets and program into
# ~/.vst3, ~/.vst3/presets, ~/.lv2 and ~/.local/bin.

include(GNUInstallDirs)

# The folders hosts search (/usr/lib/vst3, /usr/local/lib/lv2, ...): plain
# lib, not the multiarch library folder.
set(TARNWICK_VST3_INSTALL_DIR "lib/vst3" CACHE STRING "Where the VST3 bundle goes, under the prefix")
set(TARNWICK_LV2_INSTALL_DIR "lib/lv2" CACHE STRING "Where the LV2 bundle goes, under the prefix")

foreach(format VST3 LV2)
    if(TARGET Tarnwick_${format})
        get_target_property(bundle Tarnwick_${format} JUCE_PLUGIN_ARTEFACT_FILE)
        install(DIRECTORY "${bundle}" DESTINATION "${TARNWICK_${format}_INSTALL_DIR}"
                USE_SOURCE_PERMISSIONS)
    endif()
endforeach()

# The CLAP goes where CLAP hosts look (/usr/lib/clap, ~/.clap).
set(TARNWICK_CLAP_INSTALL_DIR "lib/clap" CACHE STRING "Where the CLAP goes, under the prefix")
if(TARGET Tarnwick_CLAP)
    install(FILES "$<TARGET_FILE:Tarnwick_CLAP>" DESTINATION "${TARNWICK_CLAP_INSTALL_DIR}")
endif()

# The factory presets go where VST3 hosts look for a company's presets
# (/usr/share/vst3/presets/Zobra/TARNWICK from the package); the LV2 presets
# travel inside the LV2 bundle.
set(TARNWICK_VST3_PRESET_INSTALL_DIR "${CMAKE_INSTALL_DATADIR}/vst3/presets/Zobra/TARNWICK"
    CACHE STRING "Where the VST3 factory presets go, under the prefix")
if(TARNWICK_BUILD_PRESETS AND TARGET Tarnwick_VST3)
    install(DIRECTORY "${TARNWICK_PRESET_FOLDER}/" DESTINATION "${TARNWICK_VST3_PRESET_INSTALL_DIR}")
endif()

# The release date of this version, from the changelog, for the AppStream data.
file(STRINGS "${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md" newest REGEX "^## " LIMIT_COUNT 1 ENCODING UTF-8)
if(NOT newest MATCHES "^## ([0-9.]+) — ([0-9]+-[0-9]+-[0-9]+)$" OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "CHANGELOG.md's newest entry ('${newest}') must be '## ${PROJECT_VERSION} — YYYY-MM-DD'")
endif()
set(TARNWICK_RELEASE_DATE "${CMAKE_MATCH_2}")

# The machine-readable copyright file names the JUCE this build holds, whose
# licence decides the licence of the whole: JUCE 7's modules are GPL-3 (some
# ISC), JUCE 8's AGPL-3. The AppStream data names the same.
string(REGEX MATCH "^[0-9]+" juce_major "${JUCE_VERSION}")
if(juce_major GREATER_EQUAL 8)
    file(READ packaging/copyright-juce8 TARNWICK_JUCE_PARAGRAPHS)
    set(TARNWICK_BINARIES_LICENCE AGPL-3.0-only)
    set(TARNWICK_JUCE_LICENCE_NOTE
        " .\n JUCE 8's modules are under the AGPL-3 (or JUCE's commercial licence), so\n"
        " these binaries as a whole are under the AGPL-3, while the project's own code\n"
        " stays GPL-3, which section 13 of both licences lets be combined with it.")
else()
    file(READ packaging/copyright-juce7 TARNWICK_JUCE_PARAGRAPHS)
    set(TARNWICK_BINARIES_LICENCE GPL-3.0-only)
    set(TARNWICK_JUCE_LICENCE_NOTE " .\n These binaries as a whole are under the GPL-3.")
endif()
string(JOIN "" TARNWICK_JUCE_LICENCE_NOTE ${TARNWICK_JUCE_LICENCE_NOTE})
# The CLAP holds the framework's CLAP extensions and CLAP's headers (MIT).
set(TARNWICK_CLAP_BINARY "")
set(TARNWICK_CLAP_PARAGRAPHS "")
if(TARGET Tarnwick_CLAP)
    set(TARNWICK_CLAP_BINARY " and the CLAP plug-in")
    file(READ packaging/copyright-clap TARNWICK_CLAP_PARAGRAPHS)
endif()
configure_file(packaging/copyright.in "${CMAKE_CURRENT_BINARY_DIR}/packaging/copyright" @ONLY)
# Who builds the package; a packager names themselves.
set(TARNWICK_PACKAGE_MAINTAINER "Zobra <tarnwick@zobra.invalid>" CACHE STRING "The Debian package's Maintainer field")

# The documents Debian's policy asks for, compressed as it asks: the
# upstream changes as changelog.gz, a Debian changelog for the package's
# revision, and the program's manual page.
execute_process(COMMAND date -u -R -d "${TARNWICK_RELEASE_DATE} 12:00" OUTPUT_VARIABLE release_rfc2822 OUTPUT_STRIP_TRAILING_WHITESPACE)
set(debian_revision 1)
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.Debian"
    "tarnwick (${PROJECT_VERSION}-${debian_revision}) unstable; urgency=medium\n\n"
    "  * Version ${PROJECT_VERSION}, packaged as it is built (see changelog.gz).\n\n"
    " -- ${TARNWICK_PACKAGE_MAINTAINER}  ${release_rfc2822}\n")
set(TARNWICK_VERSION "${PROJECT_VERSION}")
configure_file(packaging/tarnwick.1 "${CMAKE_CURRENT_BINARY_DIR}/packaging/tarnwick.1" @ONLY)
set(compressed "")
foreach(pair IN ITEMS "CHANGELOG.md|changelog.gz" "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.Debian|changelog.Debian.gz"
                      "${CMAKE_CURRENT_BINARY_DIR}/packaging/tarnwick.1|tarnwick.1.gz")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 name)
    get_filename_component(source "${source}" ABSOLUTE)
    add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/packaging/${name}"
        COMMAND gzip -9 -n -c "${source}" > "${CMAKE_CURRENT_BINARY_DIR}/packaging/${name}"
        DEPENDS "${source}" VERBATIM)
    list(APPEND compressed "${CMAKE_CURRENT_BINARY_DIR}/packaging/${name}")
endforeach()
add_custom_target(TarnwickDocuments ALL DEPENDS ${compressed})
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/packaging/copyright" "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz"
              "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.Debian.gz"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/tarnwick")

if(TARGET Tarnwick_Standalone)
    install(PROGRAMS "$<TARGET_FILE:Tarnwick_Standalone>" DESTINATION "${CMAKE_INSTALL_BINDIR}"
            RENAME tarnwick)
    install(FILES "${CMAKE_CURRENT_BINARY_DIR}/packaging/tarnwick.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

    # What desktops need to list the program in their menus and software centres.
    set(app_id com.zobra.tarnwick)
    configure_file(packaging/${app_id}.metainfo.xml.in "${CMAKE_CURRENT_BINARY_DIR}/packaging/${app_id}.metainfo.xml" @ONLY)
    install(FILES packaging/${app_id}.desktop DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
    install(FILES "${CMAKE_CURRENT_BINARY_DIR}/packaging/${app_id}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
    install(FILES packaging/icons/${app_id}.svg DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
    foreach(size IN ITEMS 48 128 256)
        install(FILES packaging/icons/${size}/${app_id}.png DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
    endforeach()
endif()


set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VENDOR "Zobra")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${debian_revision}) # the Debian revision: 1.0.0-1
set(packaged_formats "VST3, LV2, Standalone")
set(packaged_plugins "VST3 and LV2 plug-ins")
if(TARGET Tarnwick_CLAP)
    set(packaged_formats "VST3, LV2, CLAP, Standalone")
    set(packaged_plugins "VST3, LV2 and CLAP plug-ins")
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tempo-locked slice repeater and degrader audio effect")
# Debian's policy: a synopsis that does not name the package, and lines of
# the long description that fit in 80 columns.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "TARNWICK wears a signal down in three ways at once: a slice repeater locked
to the host's tempo, with a freeze loop; a degrader with three characters
(Tape, Tube, Digital) that lowers bit depth and sample rate; and a tone
filter that closes as the effect deepens. Stereo width, a dry/wet mix and a
soft output clipper follow. Five automatable parameters, twelve factory
presets.
.
This package holds the ${packaged_plugins} and a standalone program.")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Stripped binaries, their symbols in a -dbgsym package found by build ID
# (CPack strips what it splits).
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/DebugPackage.cmake")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARNWICK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TARNWICK_HOMEPAGE}")
# Libraries the binaries link come from dpkg-shlibdeps; the X11 libraries are
# opened at run time by the window code, so the computation cannot see them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A cross-build's package is for the architecture it was built for.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6")
# The standalone program opens JACK's library at run time where a JACK server runs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libxcursor1, libxinerama1, libxrandr2, libxrender1, libjack-jackd2-0 | libjack0")
include(CPack)
