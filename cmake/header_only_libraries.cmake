# CLI11 and nlohmann/json, the header-only libraries of qvlctl and its tests.
#
# A native build takes Debian's packages as they are. A cross build must not
# search the host's /usr/include (its C library headers would shadow the
# target's), so it gets its own copy of just these two header trees, taken
# from the same Debian packages when the build is configured.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(CLI11 CONFIG REQUIRED)
  find_package(nlohmann_json 3 CONFIG REQUIRED)
  return()
endif()

set(_qvl_header_copy ${PROJECT_BINARY_DIR}/header-only)
foreach(_tree CLI nlohmann)
  find_path(QVL_HOST_${_tree}_INCLUDE_DIR NAMES ${_tree} PATHS /usr/include
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  file(COPY ${QVL_HOST_${_tree}_INCLUDE_DIR}/${_tree} DESTINATION ${_qvl_header_copy})
endforeach()
foreach(_target CLI11::CLI11 nlohmann_json::nlohmann_json)
  if(NOT TARGET ${_target})
    add_library(${_target} INTERFACE IMPORTED)
    set_target_properties(${_target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_qvl_header_copy})
  endif()
endforeach()
