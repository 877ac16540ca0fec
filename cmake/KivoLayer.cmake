# A library's sources compile in batches of eight, each header read once a batch: about a third
# of the compile time of compiling them one by one. Sources whose file-local names clash with a
# neighbour's (or that include headers that cannot meet in one file) are listed in
# cmake/unity-alone.txt and compile alone; scripts/unity-alone.py adds those a new source makes meet.
option(KIVO_UNITY_LIBRARIES "Compile the libraries' sources in batches" ON)
if(KIVO_UNITY_LIBRARIES)
  file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/unity-alone.txt kivo_unity_alone REGEX "^[^#]")
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${CMAKE_SOURCE_DIR}/cmake/unity-alone.txt)
endif()
function(kivo_unity_sources name)
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  foreach(f IN LISTS ARGN)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${f})
    if(rel IN_LIST kivo_unity_alone)
      set_source_files_properties(${f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# Each folder src/<layer>/<module> is one static library, kivo_<layer>_<module>, whose
# sources are gathered from the folder so new files need no list edits. The layer target
# kivo_<layer> links all of a layer's modules. Modules are small so a test can link just
# what it checks. Files under a folder named "entry" or ending in ".global.cpp" are left
# out: they belong to the executable (program entry, global operator new/delete).
function(kivo_module layer module)
  cmake_parse_arguments(M "" "" "DIRS;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT M_DIRS)
    set(M_DIRS ${layer}/${module})
  endif()
  set(srcs)
  set_property(GLOBAL APPEND PROPERTY KIVO_COVERED_DIRS ${M_DIRS})
  foreach(d IN LISTS M_DIRS)
    file(GLOB_RECURSE s CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${d}/*.cpp ${CMAKE_SOURCE_DIR}/src/${d}/*.c)
    list(APPEND srcs ${s})
  endforeach()
  list(FILTER srcs EXCLUDE REGEX "\\.global\\.cpp$")
  list(FILTER srcs EXCLUDE REGEX "/entry/")
  set(name kivo_${layer}_${module})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    if(KIVO_UNITY_LIBRARIES)
      kivo_unity_sources(${name} ${srcs})
    endif()
    target_link_libraries(${name} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
    set_property(GLOBAL APPEND PROPERTY KIVO_LIBRARIES ${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY KIVO_MODULES_${layer} ${name})
endfunction()

# Declares a module for every folder of a layer that no kivo_module call covers yet, so a
# new module needs no edit here; it may use everything the given targets bring.
function(kivo_auto_modules layer)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  get_property(covered GLOBAL PROPERTY KIVO_COVERED_DIRS)
  file(GLOB children CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/src/${layer} ${CMAKE_SOURCE_DIR}/src/${layer}/*)
  get_property(declared GLOBAL PROPERTY KIVO_MODULES_${layer})
  foreach(c IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/src/${layer}/${c} AND NOT "${layer}/${c}" IN_LIST covered
       AND NOT c STREQUAL "entry")
      kivo_module(${layer} ${c} DEPS ${declared} ${A_DEPS})
    endif()
  endforeach()
endfunction()

# Parsing the standard headers is a fifth to a third of a library batch's compile time: they are
# compiled once, and every library whose compile flags match takes that precompiled form (the
# libraries whose dependencies add flags, such as SDL2's -D_REENTRANT, share one of their own).
# The project's headers stay out: the most included are tiny, the large ones belong to one
# library each, and a change to any header in it would recompile every library.
option(KIVO_PCH_LIBRARIES "Precompile the standard headers for the libraries" ON)
set(KIVO_PCH_STD_HEADERS <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio>
    <cstdlib> <cstring> <functional> <limits> <map> <memory> <mutex> <new> <string> <string_view>
    <thread> <unordered_map> <utility> <vector>)

# ccache caches a compile that takes a precompiled header (the libraries' or the test framework's)
# only when it may ignore the header's own definitions and time macros: the launcher adds those
# to the sloppiness the user's configuration holds.
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER_LAUNCHER} --get-config sloppiness
                  OUTPUT_VARIABLE kivo_sloppiness OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  string(REPLACE " " "" kivo_sloppiness "${kivo_sloppiness}")
  set(kivo_sloppiness "${kivo_sloppiness},pch_defines,time_macros")
  string(REGEX REPLACE "^," "" kivo_sloppiness "${kivo_sloppiness}")
  foreach(lang C CXX)
    set(CMAKE_${lang}_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=${kivo_sloppiness} ${CMAKE_${lang}_COMPILER_LAUNCHER})
  endforeach()
endif()

# The compile options and definitions that a target's dependencies give it.
function(kivo_dependency_flags target out)
  set(flags)
  set(seen)
  get_target_property(todo ${target} LINK_LIBRARIES)
  while(todo)
    list(POP_FRONT todo dep)
    if(dep MATCHES "^\\$<TARGET_NAME_IF_EXISTS:(.+)>$")
      set(dep ${CMAKE_MATCH_1})
    endif()
    if(NOT TARGET ${dep} OR dep IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${dep})
    foreach(prop INTERFACE_COMPILE_OPTIONS INTERFACE_COMPILE_DEFINITIONS)
      get_target_property(v ${dep} ${prop})
      if(v)
        list(APPEND flags ${v})
      endif()
    endforeach()
    get_target_property(next ${dep} INTERFACE_LINK_LIBRARIES)
    if(next)
      list(APPEND todo ${next})
    endif()
  endwhile()
  list(REMOVE_DUPLICATES flags)
  list(SORT flags)
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

# Called once every library and its links are declared.
function(kivo_library_pch)
  if(NOT KIVO_PCH_LIBRARIES)
    return()
  endif()
  set(headers)
  foreach(h IN LISTS KIVO_PCH_STD_HEADERS)
    list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:${h}>")
  endforeach()
  get_property(libs GLOBAL PROPERTY KIVO_LIBRARIES)
  set(keys)
  foreach(lib IN LISTS libs)
    kivo_dependency_flags(${lib} flags)
    foreach(prop COMPILE_OPTIONS COMPILE_DEFINITIONS)
      get_target_property(v ${lib} ${prop})
      if(v)
        list(APPEND flags ${v})
      endif()
    endforeach()
    string(MD5 key "${flags}")
    if(key IN_LIST keys)
      target_precompile_headers(${lib} REUSE_FROM ${KIVO_PCH_OWNER_${key}})
    else()
      list(APPEND keys ${key})
      set(KIVO_PCH_OWNER_${key} ${lib})
      target_precompile_headers(${lib} PRIVATE ${headers})
    endif()
  endforeach()
endfunction()

function(kivo_layer layer)
  get_property(mods GLOBAL PROPERTY KIVO_MODULES_${layer})
  add_library(kivo_${layer} INTERFACE)
  target_link_libraries(kivo_${layer} INTERFACE ${mods} ${ARGN})
endfunction()

# One test executable from the test files under the given folders of tests/.
function(kivo_test name)
  cmake_parse_arguments(T "" "" "DIRS;LIBS;SOURCES" ${ARGN})
  set(srcs ${T_SOURCES})
  foreach(d IN LISTS T_DIRS)
    file(GLOB_RECURSE s CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${d}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  set_property(GLOBAL APPEND PROPERTY KIVO_UNIT_TEST_PROGRAMS ${name})
  if(NOT KIVO_UNIT_TESTS)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tools)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # Every test file parses the test framework's headers: they are compiled once, by the first
  # test program, and the others take its precompiled form.
  # Test files of one program share most of their headers: compiled in batches, each header is
  # read once a batch.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # The test files are mostly assertion macros, whose optimisation costs far more compile time
  # than it saves at run time (the code under test keeps the build's own level): about 40% of
  # a test batch's compile time goes at -O1.
  # Under a sanitizer the build is what costs: the test files compile without optimisation, in
  # half the time again, while the libraries under test keep their level.
  if(KIVO_SANITIZE)
    target_compile_options(${name} PRIVATE -O0)
  elseif(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${name} PRIVATE -O1)
  endif()
  # A batch includes its test files, and gcc then takes their fixtures in unnamed namespaces for
  # types of a header.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  get_property(pch_owner GLOBAL PROPERTY KIVO_TEST_PCH_OWNER)
  if(pch_owner)
    target_precompile_headers(${name} REUSE_FROM ${pch_owner})
  else()
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
    set_property(GLOBAL PROPERTY KIVO_TEST_PCH_OWNER ${name})
  endif()
  if(NOT KIVO_UNIT_TESTS)
    return()
  endif()
  # Tests that build shader archives share one cache of the validator's reports.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
                       PROPERTIES ENVIRONMENT "KIVO_SHADER_CACHE=${CMAKE_BINARY_DIR}/shader-cache")
endfunction()
