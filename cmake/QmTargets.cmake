# A unity build compiles each library's units in batches of a few, so the
# headers they share are read once per batch. Measured on clean clang
# (sanitizer) builds of qm_platform and qm_foundation without the compiler
# cache, interleaved off/on/off/on on a loaded machine: user+sys CPU 290,
# 224, 298, 239 s (about a fifth less). Off by default until the whole tree
# and its tests have run with it under both compilers. Units whose
# file-local names clash with another unit's are left out of the batches
# in their folder's CMakeLists.txt.
option(QM_UNITY_BUILD "Compile each library's units in batches (unity build)" OFF)
set(QM_UNITY_BATCH_SIZE 8 CACHE STRING "Units per batch of a unity build")

# Our libraries are shared, all in one folder: a library the program loads
# when first needed (the viewer) shares the one copy of every setting and
# registry with the program. The programs find them beside their own folder
# (bin/../lib), so a moved build tree still runs, and by the build's own path,
# so a copy of the program alone (a portable copy under test) does too. A
# program or library records only the libraries it calls, so a process maps
# no library it does not use; and a library names every library it needs
# (no symbol left to chance), except under the sanitizers, whose runtime the
# program alone carries.
set(QM_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
# Qt has every target that uses it compiled position-independent already;
# the shared-library flag would only repeat -fPIC, and change the command
# lines that the compiler cache and the tests' objects are keyed on.
set(CMAKE_SHARED_LIBRARY_CXX_FLAGS "")
set(CMAKE_BUILD_RPATH "\$ORIGIN/../lib")
add_link_options(LINKER:--as-needed)
# A library's calls and vtable entries that name its own functions are bound
# when it is linked, not looked up among every loaded library at start-up
# (Qt's own libraries are linked so too). Measured with callgrind on the
# comparison role's start-up: the loader's work fell from 41.4 to 37.3
# million instructions, the hash tool's whole start from 106.9 to 102.5.
string(APPEND CMAKE_SHARED_LINKER_FLAGS " -Wl,-Bsymbolic-functions")
if(NOT QM_SANITIZE)
  string(APPEND CMAKE_SHARED_LINKER_FLAGS " -Wl,--no-undefined")
endif()

# Every source folder is one shared library whose sources are all its .cpp
# files, so adding a unit never means editing a shared list. A folder that
# needs a second target names its units (without extension) in UNITS, and
# leaves them out of the folder's own target with EXCLUDE.
function(qm_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;UNITS;EXCLUDE" ${ARGN})
  if(ARG_UNITS)
    list(TRANSFORM ARG_UNITS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE stems)
    list(TRANSFORM stems APPEND .cpp OUTPUT_VARIABLE sources)
    list(TRANSFORM stems APPEND .h OUTPUT_VARIABLE headers)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  foreach(unit ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${unit}.cpp)
    list(REMOVE_ITEM headers ${CMAKE_CURRENT_SOURCE_DIR}/${unit}.h)
  endforeach()
  file(GLOB resources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  if(sources)
    add_library(${name} SHARED ${sources} ${headers} ${resources})
    qm_use_library_pch(${name} "${ARG_DEPENDS}")
    # No export define: every symbol is visible, and the units compile as
    # the tests' and the harnesses' own do (one precompiled header serves).
    set_target_properties(${name} PROPERTIES UNITY_BUILD ${QM_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE ${QM_UNITY_BATCH_SIZE}
      LIBRARY_OUTPUT_DIRECTORY ${QM_LIBRARY_OUTPUT_DIRECTORY} DEFINE_SYMBOL "")
    # Ninja's moc step does not notice a header added after the first build;
    # forgetting its stamp when the header list changes makes it run again.
    if(NOT "${headers}" STREQUAL "${QM_HEADERS_${name}}")
      file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
      set(QM_HEADERS_${name} "${headers}" CACHE INTERNAL "")
    endif()
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
  endif()
endfunction()

# Every *_test.cpp of a test folder becomes one test executable, run by CTest
# under the offscreen platform. A test file whose first line reads
# "// qm-test-label: xvfb" runs under xvfb-run and carries that label.
function(qm_add_tests folder)
  cmake_parse_arguments(ARG "" "" "LIBS;LOADS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  string(REPLACE "/" "_" prefix "${folder}")
  set(pch_anchor "")
  foreach(test_source ${tests})
    get_filename_component(stem ${test_source} NAME_WE)
    string(REGEX REPLACE "_test$" "" stem "${stem}")
    set(target test_${prefix}_${stem})
    add_executable(${target} ${test_source})
    qm_use_test_pch(${target} "${pch_anchor}")
    if(NOT pch_anchor)
      set(pch_anchor ${target})
    endif()
    target_link_libraries(${target} PRIVATE qm_testsupport ${ARG_LIBS})
    # Libraries the code under test opens at run time, as the program does:
    # built before the test.
    if(ARG_LOADS)
      add_dependencies(${target} ${ARG_LOADS})
    endif()
    file(STRINGS ${test_source} first_line LIMIT_COUNT 1)
    if(first_line MATCHES "qm-test-label: xvfb")
      add_test(NAME ${folder}/${stem}
               COMMAND ${QM_TEST_LAUNCHER} xvfb-run -a $<TARGET_FILE:${target}>)
      # The X server's platform, not the offscreen one the test main picks
      # when none is named.
      set_tests_properties(${folder}/${stem} PROPERTIES LABELS "xvfb;${folder}"
        ENVIRONMENT "QT_QPA_PLATFORM=xcb")
    else()
      add_test(NAME ${folder}/${stem} COMMAND ${QM_TEST_LAUNCHER} $<TARGET_FILE:${target}>)
      set_tests_properties(${folder}/${stem} PROPERTIES LABELS "${folder}"
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    endif()
    set_property(TEST ${folder}/${stem} APPEND PROPERTY ENVIRONMENT
      "LC_ALL=en_US.UTF-8;LANG=en_US.UTF-8;QM_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data;QM_EXECUTABLE=$<TARGET_FILE:quillenmark>"
      ${QM_TEST_ENVIRONMENT})
    set_tests_properties(${folder}/${stem} PROPERTIES TIMEOUT 600)
  endforeach()
endfunction()
