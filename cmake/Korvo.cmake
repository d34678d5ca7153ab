# Helpers shared by the CMake files of the tree.

# korvo_library(NAME DIRS dir... [LIBS lib...])
# A static library from every .cpp directly inside the listed folders (relative to src/).
function(korvo_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;LIBS;PUBLIC_DEFS" ${ARGN})
  set(sources)
  foreach(dir ${ARG_DIRS})
    file(GLOB dir_sources CONFIGURE_DEPENDS ${KORVO_SOURCE_ROOT}/src/${dir}/*.cpp)
    list(APPEND sources ${dir_sources})
  endforeach()
  if(NOT sources)
    # A library whose folders hold no code yet still links, so callers need not know.
    set(placeholder ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${placeholder} "// no sources in ${ARG_DIRS} yet\n")
    set(sources ${placeholder})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${KORVO_SOURCE_ROOT}/src)
  if(ARG_LIBS)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  endif()
  if(ARG_PUBLIC_DEFS)
    target_compile_definitions(${name} PUBLIC ${ARG_PUBLIC_DEFS})
  endif()
endfunction()

# Component types register themselves from static initialisers, so every object file of a
# library that holds components must reach the program even when nothing names it.
function(korvo_link_whole target)
  foreach(lib ${ARGN})
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
  endforeach()
endfunction()

# Environment of tests that open GL contexts, in sanitized builds: the GL driver is loaded
# from the start, so that it is still mapped when the leak check runs at exit. Unloaded, the
# memory its globals hold reads as leaked from an unknown module, which no suppression can
# name. ENVIRONMENT_MODIFICATION entries; empty elsewhere.
set(KORVO_GL_TEST_ENV_MODIFICATION "")
if(KORVO_SANITIZE)
  find_file(KORVO_GL_DRIVER swrast_dri.so
    PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri /usr/lib64/dri /usr/lib/dri NO_DEFAULT_PATH)
  if(KORVO_GL_DRIVER)
    set(KORVO_GL_TEST_ENV_MODIFICATION "LD_PRELOAD=path_list_prepend:${KORVO_GL_DRIVER}")
  endif()
endif()

# korvo_test(NAME DIR dir LIBS lib... [GL])
# One test program from every .cpp in tests/<dir>; each test case becomes a CTest test
# so that `ctest -j` runs them in parallel. GL: the tests open GL contexts.
function(korvo_test name)
  cmake_parse_arguments(ARG "GL" "DIR" "LIBS;WHOLE" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS ${KORVO_SOURCE_ROOT}/tests/${ARG_DIR}/*.cpp)
  if(NOT test_sources)
    return()
  endif()
  add_executable(${name} ${test_sources})
  target_include_directories(${name} PRIVATE ${KORVO_SOURCE_ROOT}/tests ${KORVO_SOURCE_ROOT}/src)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} korvo_testsupport GTest::gtest GTest::gmock)
  if(ARG_WHOLE)
    korvo_link_whole(${name} ${ARG_WHOLE})
  endif()
  target_compile_definitions(${name} PRIVATE
    KORVO_DATA_DIR="${KORVO_SOURCE_ROOT}/data"
    KORVO_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(env_properties ENVIRONMENT "KORVO_DATA_DIR=${KORVO_SOURCE_ROOT}/data")
  if(ARG_GL AND KORVO_GL_TEST_ENV_MODIFICATION)
    list(APPEND env_properties ENVIRONMENT_MODIFICATION "${KORVO_GL_TEST_ENV_MODIFICATION}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES ${env_properties})
endfunction()

# Like korvo_link_whole, for libraries that also reach the target through other libraries
# (the platform libraries reach every program through korvo_game): every object file of
# them goes in, so that component types registered only from data files exist at run time.
function(korvo_force_load target)
  foreach(lib ${ARGN})
    if(TARGET ${lib})
      # One SHELL: group per library, so CMake does not fold the repeated flags together.
      target_link_options(${target} PRIVATE "SHELL:-Wl,--whole-archive $<TARGET_FILE:${lib}> -Wl,--no-whole-archive")
      add_dependencies(${target} ${lib})
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "$<TARGET_FILE:${lib}>")
    endif()
  endforeach()
endfunction()
