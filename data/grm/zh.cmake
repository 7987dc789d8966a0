# The Mandarin front end's data: the character and word dictionary, the word
# lexicon and the personal-name model, compiled from data/zh/ by
# tools/zh_gendict.py (which reads the spellings of the engine's syllable
# table, so both always agree).
set(zh_src ${PROJECT_SOURCE_DIR}/data/zh)
set(zh_syllables ${PROJECT_SOURCE_DIR}/source/vqttsfront/tts/engine/kt-ce/kocefront_chssymbol.cpp)
add_custom_command(OUTPUT ${gen}/zh/MandarinDictionary.bin ${gen}/zh/WordLexicon.bin ${gen}/zh/NameModel.bin
                   COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/zh_gendict.py ${zh_src} ${zh_syllables}
                           ${gen}/zh
                   DEPENDS ${PROJECT_SOURCE_DIR}/tools/zh_gendict.py ${zh_syllables} ${zh_src}/chars.txt
                           ${zh_src}/words.txt ${zh_src}/surnames.txt ${zh_src}/lexicon.txt ${zh_src}/namemodel.txt
                   COMMENT "Compiling the Mandarin dictionary, word lexicon and name model")
list(APPEND GRM_VRF_ENTRIES
     {1DAE236A-73C2-45D3-BB04-A780116BCDAD}=${gen}/zh/MandarinDictionary.bin
     {4A55619A-C9DF-499A-8260-274128630C73}=${gen}/zh/WordLexicon.bin
     {41005F49-A9E2-4D7F-83E6-B916278A1114}=${gen}/zh/NameModel.bin)
list(APPEND GRM_VRF_DEPENDS ${gen}/zh/MandarinDictionary.bin ${gen}/zh/WordLexicon.bin ${gen}/zh/NameModel.bin)
