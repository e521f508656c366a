# One library per folder under src/: every .cpp in the folder is compiled in.
# tavrello_library(<folder> [DEPS <targets...>])
function(tavrello_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h"
    "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.qrc")
  set(target tavrello_${folder})
  list(FILTER sources INCLUDE REGEX "\\.(cpp|qrc)$")
  if(sources)
    file(GLOB all CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*")
    add_library(${target} STATIC ${all})
    target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    # Not written yet: an empty interface keeps dependants linking.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# A GoogleTest executable registered with ctest.
# tavrello_test(<name> SOURCES <files...> LIBS <targets...> [TIMEOUT s] [LABELS l...] [SERIAL])
# Every test gets a private 0700 runtime folder and the offscreen platform;
# tests that need a real X display or an audio device start them through
# tests/support/TestEnvironment.h. SERIAL runs the test alone: a test that measures sound as
# it is played in real time cannot share the cores with the movie exports of other tests.
function(tavrello_test name)
  cmake_parse_arguments(ARG "SERIAL" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # Instrumented builds (scripts/sanitize.sh) run several times slower than the plain one.
  if(TAVRELLO_TEST_TIMEOUT_FACTOR)
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * ${TAVRELLO_TEST_TIMEOUT_FACTOR}")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE tavrello_test_support ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set(runtime "${CMAKE_BINARY_DIR}/test-runtime")
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    LABELS "${ARG_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${runtime};DBUS_SESSION_BUS_ADDRESS=unix:path=${runtime}/no-session-bus;TAVRELLO_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data")
  if(ARG_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# A real-window road test: a driver program that runs the whole application (tests/support/
# RoadDriver.h) and the test that runs it on Xvfb, told where the driver is by <DEFINE>.
# tavrello_road_test(<name> DRIVER <main.cpp> SOURCES <test files...> DEFINE <macro> [TIMEOUT s]
#                    [LIBS <targets...>] [SERIAL])
function(tavrello_road_test name)
  cmake_parse_arguments(ARG "SERIAL" "DRIVER;DEFINE;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  set(serial)
  if(ARG_SERIAL)
    set(serial SERIAL)
  endif()
  add_executable(${name}_driver ${ARG_DRIVER})
  target_link_libraries(${name}_driver PRIVATE tavrello_app Qt6::Test)
  target_include_directories(${name}_driver PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  tavrello_test(${name}_tests SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS} TIMEOUT ${ARG_TIMEOUT} LABELS xvfb ${serial})
  add_dependencies(${name}_tests ${name}_driver)
  target_compile_definitions(${name}_tests PRIVATE ${ARG_DEFINE}="$<TARGET_FILE:${name}_driver>")
endfunction()
