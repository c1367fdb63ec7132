# How a subsystem folder builds, for the root CMakeLists.txt and its folders.
#
#   belumira_subsystem(name SOURCES ... [WIN32_SOURCES ...] [DEPENDS lower...] [SYSTEM_LIBS ...])
#   belumira_add_folders(dir...)

# A subsystem's libraries: `name` (portable, no <windows.h>) and, in the
# Windows configuration, `name_win32` (its backends). DEPENDS names the lower
# subsystems it uses; SYSTEM_LIBS the Windows libraries of its backends.
function(belumira_subsystem name)
  cmake_parse_arguments(S "" "" "SOURCES;WIN32_SOURCES;DEPENDS;SYSTEM_LIBS" ${ARGN})
  add_library(${name} STATIC ${S_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${S_DEPENDS} Threads::Threads PRIVATE belumira_warnings)
  if(BELUMIRA_WINDOWS AND S_WIN32_SOURCES)
    add_library(${name}_win32 STATIC ${S_WIN32_SOURCES})
    set(lower_backends "")
    foreach(dep IN LISTS S_DEPENDS)
      if(TARGET ${dep}_win32)
        list(APPEND lower_backends ${dep}_win32)
      endif()
    endforeach()
    target_link_libraries(${name}_win32 PUBLIC ${name} ${lower_backends} ${S_SYSTEM_LIBS} PRIVATE belumira_warnings)
  endif()
endfunction()

# A folder the build expects and does not find is an error, never a skip.
function(belumira_add_folders)
  foreach(dir IN LISTS ARGN)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      message(FATAL_ERROR "Folder missing: ${dir}\n(the build lists it; ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt is not there)")
    endif()
    add_subdirectory(${dir})
  endforeach()
endfunction()
