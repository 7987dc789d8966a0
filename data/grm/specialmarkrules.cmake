# The special-mark rule program (SpecialMarkRules), compiled by smrules from
# our readable source; the map beside it lists each rule's example text and
# result offsets for the test that fires every rule.
add_custom_command(OUTPUT ${gen}/specialmarkrules.bin ${gen}/specialmarkrules.map
                   COMMAND smrules ${PROJECT_SOURCE_DIR}/data/specialmarkrules.txt
                           ${gen}/specialmarkrules.bin ${gen}/specialmarkrules.map
                   DEPENDS smrules ${PROJECT_SOURCE_DIR}/data/specialmarkrules.txt
                   COMMENT "Compiling the special-mark rule program")
list(APPEND GRM_VRF_ENTRIES {81221AFA-A316-40F4-826C-F2AEC87FE800}=${gen}/specialmarkrules.bin)
list(APPEND GRM_VRF_DEPENDS ${gen}/specialmarkrules.bin)
