# Helpers that keep each area's CMakeLists a few lines long.

# trovena_library(NAME [SHARED] DIRS dir... [DEPS lib...] [PUBLIC_INCLUDE dir...])
# Builds one library from every .cpp/.c file in the given folders (relative to the caller).
function(trovena_library name)
  cmake_parse_arguments(ARG "SHARED" "" "DIRS;DEPS;PUBLIC_INCLUDE" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    foreach(inc IN LISTS ARG_PUBLIC_INCLUDE)
      target_include_directories(${name} INTERFACE ${inc})
    endforeach()
    return()
  endif()
  if(ARG_SHARED)
    add_library(${name} SHARED ${sources})
  else()
    add_library(${name} STATIC ${sources})
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  foreach(inc IN LISTS ARG_PUBLIC_INCLUDE)
    target_include_directories(${name} PUBLIC ${inc})
  endforeach()
endfunction()

# trovena_tests(NAME DIRS dir... DEPS lib... LABELS label...)
# One GoogleTest executable per library; every test case is registered with CTest.
function(trovena_tests name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS;LABELS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    TROVENA_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
    TROVENA_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  include(GoogleTest)
  gtest_discover_tests(${name}
    PROPERTIES TIMEOUT 300
    DISCOVERY_TIMEOUT 60)
  # A list passed through gtest_discover_tests' PROPERTIES keeps only its first element; the
  # folder's LABELS property gives every test registered here all of them.
  set_property(DIRECTORY APPEND PROPERTY LABELS ${ARG_LABELS})
endfunction()

# Adds every direct child folder that has a CMakeLists.txt, in name order, so that a new area needs
# no edit of its parent.
macro(trovena_add_subdirs)
  file(GLOB _children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(_child IN LISTS _children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()

# trovena_run_serial(test...): the named tests (as gtest_discover_tests names them, in the folder's
# test executable added just before) run with no other test beside them. For tests that lean on an
# outside daemon whose pace a fully loaded machine can stall (gpsd fed by gpsfake).
function(trovena_run_serial)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/run_serial.cmake)
  set(text "")
  foreach(test IN LISTS ARGN)
    string(APPEND text "set_tests_properties(\"${test}\" PROPERTIES RUN_SERIAL TRUE)\n")
  endforeach()
  file(WRITE ${script} "${text}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# The libraries of the project's own that the given targets link, directly or through others.
function(trovena_linked_libraries out)
  set(pending ${ARGN})
  set(seen)
  set(found)
  while(pending)
    list(POP_FRONT pending lib)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
    if(NOT TARGET ${lib} OR lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(imported ${lib} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(type ${lib} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "SHARED_LIBRARY")
      list(APPEND found ${lib})
      get_target_property(deps ${lib} LINK_LIBRARIES)
      if(deps)
        list(APPEND pending ${deps})
      endif()
    endif()
    get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
    if(deps)
      list(APPEND pending ${deps})
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# trovena_fuzzer(NAME SOURCE file DEPS lib... [INCLUDE dir...])
# A libFuzzer target, made only in the fuzz build (TROVENA_FUZZ, Clang; CI builds with GCC and
# never runs them); scripts/fuzz builds them in build-fuzz/ and runs them:
#   CC=clang CXX=clang++ cmake -B build-fuzz -DTROVENA_FUZZ=ON -DTROVENA_SANITIZE=ON ...; ninja -C build-fuzz fuzz_config
# The test FuzzInstrumentation.NAME (label fuzz) fails when a library the target links has code
# without coverage counters, where the fuzzer would be blind; it is skipped while the target is
# not built (scripts/fuzz builds only the targets it runs).
function(trovena_fuzzer name)
  if(NOT TROVENA_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SOURCE" "DEPS;INCLUDE" ${ARGN})
  add_executable(${name} ${ARG_SOURCE})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_include_directories(${name} PRIVATE ${ARG_INCLUDE})
  trovena_linked_libraries(libraries ${ARG_DEPS})
  list(TRANSFORM libraries REPLACE "^(.+)$" "$<TARGET_FILE:\\1>")
  list(JOIN libraries "|" files)
  trovena_instrumentation_test(FuzzInstrumentation.${name} $<TARGET_FILE:${name}> "${files}")
  set_tests_properties(FuzzInstrumentation.${name} PROPERTIES LABELS fuzz)
endfunction()

# What CheckInstrumented.cmake says of a target that is not built, the skip of its test.
set(TROVENA_NOT_BUILT_TEXT "is not built, nothing to check")

# trovena_instrumentation_test(TEST target-file libraries): the coverage counter check of the
# libraries ("a.a|b.so") that the target file was linked from.
function(trovena_instrumentation_test test target libraries)
  add_test(NAME ${test}
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DTARGET=${target} "-DLIBRARIES=${libraries}"
      -P ${CMAKE_SOURCE_DIR}/cmake/CheckInstrumented.cmake)
  set_tests_properties(${test} PROPERTIES SKIP_REGULAR_EXPRESSION "${TROVENA_NOT_BUILT_TEXT}")
endfunction()
