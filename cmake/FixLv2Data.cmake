# Corrects what the framework writes into the LV2 bundle's data, where Debian's
# LV2 validator (lv2_validate) or a host reads it wrongly:
# - empty addresses: an empty company e-mail and homepage become `<>`, which
#   resolves to the data file itself, and hosts show that file as the
#   author's address; they are left out;
# - the plug-in is a doap:Project, which its maintainer and release belong to;
# - the UI lists ui:noUserResize as extension data and opts:interface as a
#   feature, the other way round from what they are;
# - its preset for the plug-in's one program is left out: it has no name and
#   loading it changes nothing, so hosts would list an empty line among the
#   factory presets;
# - each parameter gets its ID as its lv2:symbol, which hosts such as jalv
#   show and take on their command line (without it they make one up from
#   the URI, "zobra_tarnwick_RUIN").
# Data without these faults is left as it is.
#
# cmake -DBUNDLE=path/to/TARNWICK.lv2 -P FixLv2Data.cmake

file(READ "${BUNDLE}/dsp.ttl" dsp)
string(REGEX REPLACE "\n[ \t]*foaf:(homepage|mbox) <> ;" "" dsp "${dsp}")

if(NOT dsp MATCHES "doap:Project")
    string(REPLACE "a lv2:Plugin ;" "a lv2:Plugin, doap:Project ;" dsp "${dsp}")
endif()

file(READ "${BUNDLE}/manifest.ttl" manifest)
string(REGEX REPLACE "<[^>\n]*:preset[0-9]+>\n(\t[^\n]* ;\n)*\t[^\n]* \\.\n\n?" "" manifest "${manifest}")
file(WRITE "${BUNDLE}/manifest.ttl" "${manifest}")
string(REGEX REPLACE "\nplug:([A-Za-z_][A-Za-z0-9_]*)\n([ \t]*)a lv2:Parameter ;\n"
       "\nplug:\\1\n\\2a lv2:Parameter ;\n\\2lv2:symbol \"\\1\" ;\n" dsp "${dsp}")
file(WRITE "${BUNDLE}/dsp.ttl" "${dsp}")

file(READ "${BUNDLE}/ui.ttl" ui)
string(REGEX REPLACE "(lv2:extensionData[^;]*)\n[ \t]*ui:noUserResize ," "\\1" ui "${ui}")
string(REGEX REPLACE "(lv2:optionalFeature[^;]*)\n[ \t]*opts:interface ," "\\1" ui "${ui}")
file(WRITE "${BUNDLE}/ui.ttl" "${ui}")
