# The pure-English front end's resources, made from data/en/ by engen:
# the dictionary, the exception list and the 24 letter-to-sound trees
# (trained at build time; the letters j and v have no tree).
set(EN_DATA ${PROJECT_SOURCE_DIR}/data/en)
set(EN_INPUTS ${EN_DATA}/phones.txt ${EN_DATA}/cmudict.txt ${EN_DATA}/cmujoined.txt ${EN_DATA}/brill.txt
              ${EN_DATA}/short.txt ${EN_DATA}/commandverbs.txt ${EN_DATA}/capitals.txt)
add_custom_command(OUTPUT ${gen}/en_dictionary.bin ${gen}/en_exceptions.bin
                   COMMAND engen dict ${EN_DATA} ${gen}/en_dictionary.bin ${gen}/en_exceptions.bin
                   DEPENDS engen ${EN_INPUTS}
                   COMMENT "Generating the English dictionary and exception list")
set(EN_TREE_LETTERS a b c d e f g h i k l m n o p q r s t u w x y z)
set(EN_TREE_GUIDS
    AD90D8F4-52F9-48F2-AC6B-3FBAB38A1E65 F8D061C7-3935-47A9-94AB-BC6A5A75330A 108329C0-D1B2-480A-9FEB-959BF2355BE2
    3B3490D9-F6DE-4684-9A3F-DDC04F112E6D DD1E45C6-4DFB-44B7-8DE6-9C20CC14BB12 4787BDEC-A941-450B-A2D7-E192E690A5FC
    35BF6F6D-8FF5-4BDD-A239-7C0F3CED9696 59C46941-3FCE-4C82-B500-B516725759C8 7A1A9286-216B-4C0C-9A38-D73F7DFCD1B0
    84CA497A-2C26-4E06-BA73-71452DF67B6E 2BFFADCF-0559-44D9-B1CE-0E07154B5B97 79223F86-CB64-4954-B4D5-61F9D6A2B212
    42E4D4F0-4A0A-4276-9E35-281D3FF53CFC 0FB9062F-2D96-4F33-90E6-E776336AE020 91419EB0-B220-4409-9DC2-E31A27265E8C
    A46A07F6-1192-4CC3-91F3-B447912B196B 4C5B1AA3-C7A5-479B-9DB4-3B26BB71F017 3CC941E1-EC3E-471D-ACF8-B2441CC36768
    A0AA6B23-905B-48D8-ACA7-3F0D0404F5A7 302153D5-D839-4840-B7BA-8F1F5AE0D1C7 160A6278-8DEA-4ACF-A43F-E56882589F99
    9D90A1DC-02AB-4840-86AE-3F5AEC2C9C87 4D7B7811-FA63-4F35-95C3-F37E4D97EB45 E05D4DC5-67C2-4FC8-BEB4-69A916F91615)
set(EN_TREES)
foreach(letter guid IN ZIP_LISTS EN_TREE_LETTERS EN_TREE_GUIDS)
  list(APPEND EN_TREES ${gen}/lts_${letter}.bin)
  list(APPEND GRM_VRF_ENTRIES {${guid}}=${gen}/lts_${letter}.bin)
endforeach()
add_custom_command(OUTPUT ${EN_TREES}
                   COMMAND engen trees ${EN_DATA} ${gen}
                   DEPENDS engen ${EN_INPUTS}
                   COMMENT "Training the English letter-to-sound trees")
list(APPEND GRM_VRF_ENTRIES
     {4B8B5553-FB88-41AF-ABFB-20A87409471F}=${gen}/en_dictionary.bin
     {6DDD7E81-6F3F-47AA-91DA-22B580486CBB}=${gen}/en_exceptions.bin)
list(APPEND GRM_VRF_DEPENDS ${gen}/en_dictionary.bin ${gen}/en_exceptions.bin ${EN_TREES})
