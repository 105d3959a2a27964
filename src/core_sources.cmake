# SPDX-License-Identifier: MIT
# The core's sources (no Qt), listed once for every target that builds the core: quorvel_core,
# its fault-injecting twin (src/CMakeLists.txt) and the fuzz project's instrumented core.
file(GLOB QUORVEL_CORE_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/platform/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/job/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/batch/*.cpp)
