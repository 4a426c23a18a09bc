# Corrects the scale points of the LV2 data that JUCE 7 writes: it gives each
# point of a stepped parameter its normalised value (0, 0.5, 1) while the
# parameter's default, minimum and maximum are in the parameter's own units
# (0 to 2 for VIBE). A host that offers the points as a menu would then send
# 1 for "Digital", which the plug-in reads as Tube. Each point of a parameter
# whose range holds exactly one whole number per point gets that number.
# Data that already has plain values is left as it is.
#
# cmake -DTTL=path/to/dsp.ttl -P FixLv2ScalePoints.cmake

file(READ "${TTL}" text)
string(REPLACE ";" "<semicolon>" text "${text}")
string(REPLACE "\n\n" ";" blocks "${text}")
set(fixed "")

foreach(block IN LISTS blocks)
    if(block MATCHES "a lv2:Parameter"
       AND block MATCHES "lv2:minimum (-?[0-9]+)[ \t]"
       AND block MATCHES "lv2:scalePoint")
        string(REGEX MATCH "lv2:minimum (-?[0-9]+)[ \t\n<]" minimum_match "${block}")
        set(minimum "${CMAKE_MATCH_1}")
        string(REGEX MATCH "lv2:maximum (-?[0-9]+)[ \t\n<]" maximum_match "${block}")
        set(maximum "${CMAKE_MATCH_1}")
        string(REGEX MATCHALL "rdf:value [^ \t\n<]+" values "${block}")
        list(LENGTH values count)
        math(EXPR span "${maximum} - ${minimum}")
        math(EXPR last "${count} - 1")

        if(minimum_match AND maximum_match AND count GREATER 1 AND span EQUAL last AND NOT span EQUAL 1)
            list(GET values ${last} last_value)

            # Normalised points end at 1; plain ones end at the maximum.
            if(last_value STREQUAL "rdf:value 1")
                set(rewritten "")
                set(rest "${block}")

                foreach(index RANGE ${last})
                    string(FIND "${rest}" "rdf:value " at)
                    string(SUBSTRING "${rest}" 0 ${at} before)
                    math(EXPR after_at "${at} + 10")
                    string(SUBSTRING "${rest}" ${after_at} -1 rest)
                    string(REGEX REPLACE "^[^ \t\n<]+" "" rest "${rest}")
                    math(EXPR plain "${minimum} + ${index}")
                    string(APPEND rewritten "${before}rdf:value ${plain}")
                endforeach()

                set(block "${rewritten}${rest}")
            endif()
        endif()
    endif()

    list(APPEND fixed "${block}")
endforeach()

string(REPLACE ";" "\n\n" fixed "${fixed}")
string(REPLACE "<semicolon>" ";" fixed "${fixed}")
file(WRITE "${TTL}" "${fixed}")
