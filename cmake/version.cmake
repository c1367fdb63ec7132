# The release's version, from project() in the root CMakeLists.txt (the one
# place it is set), for the programs' --version, the VERSIONINFO resources
# and the installer's and zip's names.
#
#   belumira_version          interface library: its include folder holds
#                             belumira_version.h (BELUMIRA_VERSION "x.y.z")
#   belumira_version_resource(target FILE name DESCRIPTION text)
#                             a VERSIONINFO resource for one DLL or program

set(BELUMIRA_PRODUCT_NAME "Belumira VDJPlugin")
# The plug-in's author and description, as it gives them to the host.
set(BELUMIRA_COMPANY "Belumira International")
set(BELUMIRA_PLUGIN_DESCRIPTION "Belumira Message To Screen")

set(belumira_generated ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/belumira_version.h.in ${belumira_generated}/belumira_version.h @ONLY)
file(WRITE ${CMAKE_BINARY_DIR}/version.txt "${PROJECT_VERSION}\n")
add_library(belumira_version INTERFACE)
target_include_directories(belumira_version INTERFACE ${belumira_generated})

function(belumira_version_resource target)
  cmake_parse_arguments(V "" "FILE;DESCRIPTION" "" ${ARGN})
  set(BELUMIRA_FILE_NAME "${V_FILE}")
  set(BELUMIRA_FILE_DESCRIPTION "${V_DESCRIPTION}")
  get_filename_component(BELUMIRA_INTERNAL_NAME "${V_FILE}" NAME_WE)
  if(V_FILE MATCHES "\\.dll$")
    set(BELUMIRA_FILE_TYPE VFT_DLL)
  else()
    set(BELUMIRA_FILE_TYPE VFT_APP)
  endif()
  set(rc ${belumira_generated}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/resources/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
