# The include-direction check, run as a test:
#   cmake -DROOT=<source root> -DORDER="base;graphics;...;dll" -P check_includes.cmake
# Every #include "folder/..." in a file under ROOT/<folder of ORDER> must name
# its own folder or one listed before it; a folder not in ORDER counts as
# wrong too. Platform headers (<windows.h>, <d3d9.h>, ...) belong only in
# backend files (*_win32.*, *_d3d9.*, and the handle holder the backends
# share, base/win_handle.h). Static libraries would link a cycle
# without a word, so this is what keeps the layers one-way.
cmake_minimum_required(VERSION 3.21)
if(NOT ROOT OR NOT ORDER)
  message(FATAL_ERROR "usage: cmake -DROOT=dir -DORDER=a;b;c -P check_includes.cmake")
endif()

get_filename_component(ROOT "${ROOT}" ABSOLUTE)
set(platform_headers windows.h d3d9.h d3dx9.h gdiplus.h objidl.h shlobj.h mmsystem.h strmif.h qedit.h msxml2.h
  commctrl.h prsht.h bcrypt.h)
set(problems "")
set(files_checked 0)
list(LENGTH ORDER folder_count)
foreach(folder IN LISTS ORDER)
  list(FIND ORDER ${folder} own_index)
  file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  foreach(source IN LISTS sources)
    math(EXPR files_checked "${files_checked} + 1")
    file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    get_filename_component(name ${source} NAME)
    set(backend OFF)
    if(name MATCHES "_(win32|d3d9)\\.(h|cpp)$" OR source STREQUAL "base/win_handle.h")
      set(backend ON)
    endif()
    foreach(line IN LISTS includes)
      if(line MATCHES "#[ \t]*include[ \t]*\"([^\"/]+)/([^\"]+)\"")
        set(target_folder ${CMAKE_MATCH_1})
        list(FIND ORDER ${target_folder} target_index)
        if(target_index EQUAL -1)
          list(APPEND problems "outside include: ${source} includes ${CMAKE_MATCH_1}/${CMAKE_MATCH_2} (not a subsystem)")
        elseif(target_index GREATER own_index)
          list(APPEND problems
            "upward include: ${source} includes ${CMAKE_MATCH_1}/${CMAKE_MATCH_2} (${target_folder} is above ${folder})")
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>" AND NOT backend)
        string(TOLOWER "${CMAKE_MATCH_1}" header)
        if(header IN_LIST platform_headers)
          list(APPEND problems "platform header: ${source} includes <${CMAKE_MATCH_1}> outside a backend file")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(files_checked EQUAL 0)
  message(FATAL_ERROR "no sources found under ${ROOT} for ${ORDER}")
endif()
if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "includes must run down the order ${ORDER}:\n  ${text}")
endif()
message(STATUS "includes run one way in ${files_checked} files")
