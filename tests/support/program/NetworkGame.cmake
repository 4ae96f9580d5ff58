# The headless network game program, one machine of a network game in a process of its own, for the
# lockstep test and its benchmark. It plays through the tests' headless driver, which the optimised
# tree (built without the tests) compiles here too. Whichever folder includes this first defines it.
include_guard(GLOBAL)

add_executable(network_game ${PROJECT_SOURCE_DIR}/tests/support/program/NetworkGame.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/HeadlessDriver.cpp ${PROJECT_SOURCE_DIR}/tests/support/TempDir.cpp)
target_include_directories(network_game PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(network_game PRIVATE velmarch_core velmarch_bench_common)
