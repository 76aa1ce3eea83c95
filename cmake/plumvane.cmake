# Helpers shared by the subdirectories. Sources are collected by glob so that adding a file to a
# folder needs no edit here; CONFIGURE_DEPENDS makes the build notice new files.

# plumvane_library(NAME DIR [EXCLUDE file...] LINKS ...): every .cpp of DIR into one static library.
function(plumvane_library name dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.qrc)
  foreach(x IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${dir}/${x})
  endforeach()
  if(NOT sources)
    return()  # a folder whose code has not been written yet
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()

# plumvane_tests(SUBSYSTEM [GUI] [SANITIZED] LINKS ...): every *_test.cpp in the calling folder
# becomes one test program `SUBSYSTEM_<file>` and one CTest test labelled SUBSYSTEM. The other
# .cpp files of the folder are helpers linked into each of them. GUI tests run under their own
# Xvfb server, so they can run in parallel without sharing keyboard focus. SANITIZED tests are
# the ones the sanitizer build runs.
function(plumvane_tests subsystem)
  cmake_parse_arguments(ARG "GUI;SANITIZED" "TIMEOUT" "LINKS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${dir}/*.cpp)
  foreach(t IN LISTS tests)
    list(REMOVE_ITEM helpers ${t})
  endforeach()
  set(helper_lib "")
  if(helpers)
    set(helper_lib ${subsystem}_test_helpers)
    add_library(${helper_lib} STATIC ${helpers})
    target_link_libraries(${helper_lib} PUBLIC ${ARG_LINKS} plumvane_test_support GTest::gtest)
  endif()
  set(labels ${subsystem})
  if(ARG_SANITIZED)
    list(APPEND labels sanitized)
  endif()
  foreach(t IN LISTS tests)
    get_filename_component(base ${t} NAME_WE)
    set(exe ${subsystem}_${base})
    add_executable(${exe} ${t})
    if(ARG_SANITIZED)
      add_dependencies(sanitized_tests ${exe})
    endif()
    target_link_libraries(${exe} PRIVATE ${helper_lib} ${ARG_LINKS} plumvane_test_support
                          GTest::gtest GTest::gtest_main)
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/tests)
    if(ARG_GUI)
      add_test(NAME ${exe} COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${exe}>)
    else()
      add_test(NAME ${exe} COMMAND ${exe})
    endif()
    set_tests_properties(${exe} PROPERTIES LABELS "${labels}" TIMEOUT ${ARG_TIMEOUT}
                         ENVIRONMENT "PLUMVANE_BIN=${CMAKE_BINARY_DIR}/bin;PLUMVANE_SOURCE=${PROJECT_SOURCE_DIR}")
  endforeach()
endfunction()
