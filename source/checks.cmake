# Build checks of the engine library: it calls no operating-system service
# and includes only the standard headers it is allowed and project headers
# from source/. Both run after every link of the library, so a breach fails
# the build itself; they also run as CTests.
add_custom_command(TARGET vqengine POST_BUILD
                   COMMAND ${PROJECT_SOURCE_DIR}/tools/check_engine_symbols.sh $<TARGET_FILE:vqengine>
                   COMMAND ${PROJECT_SOURCE_DIR}/tools/check_engine_includes.sh ${PROJECT_SOURCE_DIR}/source
                   COMMENT "Checking that the engine library reaches no operating-system service"
                   VERBATIM)
add_test(NAME engine_is_os_free
         COMMAND ${PROJECT_SOURCE_DIR}/tools/check_engine_symbols.sh $<TARGET_FILE:vqengine>)
add_test(NAME engine_includes
         COMMAND ${PROJECT_SOURCE_DIR}/tools/check_engine_includes.sh ${PROJECT_SOURCE_DIR}/source)
add_test(NAME engine_include_check_refuses_outside_paths
         COMMAND ${PROJECT_SOURCE_DIR}/tests/tools/check_engine_includes_test.sh
                 ${PROJECT_SOURCE_DIR}/tools/check_engine_includes.sh)
# The symbol check itself, on small objects built plainly and optimised at
# link time (GCC's -flto and -ffat-lto-objects).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_test(NAME engine_symbol_check_sees_through_link_time_optimisation
           COMMAND ${PROJECT_SOURCE_DIR}/tests/tools/check_engine_symbols_test.sh
                   ${PROJECT_SOURCE_DIR}/tools/check_engine_symbols.sh ${CMAKE_CXX_COMPILER})
endif()
