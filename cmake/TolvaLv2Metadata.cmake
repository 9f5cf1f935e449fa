# Run after the framework writes the LV2 bundle's descriptions: they always declare a plain
# lv2:Plugin and empty maintainer links. Hosts sort plug-ins by class, so TOLVA is declared a
# distortion plug-in, and the empty links, which hosts would resolve to the file itself, go.
#   cmake -D BUNDLE=<path of TOLVA.lv2> -P TolvaLv2Metadata.cmake
foreach (name IN ITEMS manifest.ttl dsp.ttl)
    set (file "${BUNDLE}/${name}")
    if (NOT EXISTS "${file}")
        message (FATAL_ERROR "no LV2 description at ${file}")
    endif()

    file (READ "${file}" description)
    string (REPLACE "\ta lv2:Plugin ;" "\ta lv2:Plugin, lv2:DistortionPlugin ;" description "${description}")
    string (REPLACE "\t\tfoaf:homepage <> ;\n" "" description "${description}")
    string (REPLACE "\t\tfoaf:mbox <> ;\n" "" description "${description}")
    file (WRITE "${file}" "${description}")
endforeach()
