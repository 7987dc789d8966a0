# Build checks of the engine library: it calls no operating-system service
# and includes only the standard headers it is allowed.
add_test(NAME engine_is_os_free
         COMMAND ${PROJECT_SOURCE_DIR}/tools/check_engine_symbols.sh $<TARGET_FILE:vqengine>)
add_test(NAME engine_includes
         COMMAND ${PROJECT_SOURCE_DIR}/tools/check_engine_includes.sh ${PROJECT_SOURCE_DIR}/source)
