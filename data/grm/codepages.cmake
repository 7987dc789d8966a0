# Code-page tables of the text front end (and of the engine's code pages):
# the Mandarin Unicode-to-GBK tables, the extra table, GBK, GB18030 and
# Big5 to Unicode, compiled from data/codepages/ by tools/gen_codepages.py.
set(cp_dir ${gen}/codepages)
set(cp_outputs ${cp_dir}/unigbk1.bin ${cp_dir}/unigbk2.bin ${cp_dir}/unigbkx.bin ${cp_dir}/gbkcode.bin
               ${cp_dir}/gb18030.bin ${cp_dir}/big5.bin)
file(GLOB cp_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/codepages/*.txt)
add_custom_command(OUTPUT ${cp_outputs}
                   COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/gen_codepages.py
                           ${PROJECT_SOURCE_DIR}/data/codepages ${cp_dir}
                   DEPENDS ${PROJECT_SOURCE_DIR}/tools/gen_codepages.py ${cp_sources}
                   COMMENT "Compiling the code-page tables")
list(APPEND GRM_VRF_ENTRIES
     {7F6D6595-F281-43B0-9EE5-6DD89A420548}=${cp_dir}/unigbk1.bin
     {6E492B86-24A7-4A41-A9EF-6B7989B89628}=${cp_dir}/unigbk2.bin
     {C8B3A238-7601-4C05-96E1-028E0E5297BB}=${cp_dir}/unigbkx.bin
     {79056E6E-F29D-430C-9E74-69979A5B8E50}=${cp_dir}/gbkcode.bin
     {611C81AA-D141-4BBC-B13E-30A65098CB30}=${cp_dir}/gb18030.bin
     {2DCE3FE5-19EA-4B6A-93F9-32EE72B2EECD}=${cp_dir}/big5.bin)
list(APPEND GRM_VRF_DEPENDS ${cp_outputs})
