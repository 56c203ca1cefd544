# Checks every #include "folder/..." line of the product's folders against the
# modules each folder may reach. Run as: cmake -DROOT=<source root> -P IncludeMatrix.cmake
#
#   platform          platform
#   runtime           runtime platform
#   net               net runtime platform
#   gamedata          gamedata net runtime platform
#   host              host gamedata net runtime platform
#   server/<any>      server runtime platform (never runtime/HostLink.h)
#   client            client runtime platform (never runtime/HostLink.h)
#   patcher           patcher runtime platform
#   tools/datatool    tools runtime platform
#   tools/scriptc     tools server runtime platform
set(allowed_platform platform)
set(allowed_runtime runtime platform)
set(allowed_net net runtime platform)
set(allowed_gamedata gamedata net runtime platform)
set(allowed_host host gamedata net runtime platform)
set(allowed_server server runtime platform)
set(allowed_client client runtime platform)
set(allowed_patcher patcher runtime platform)
set(allowed_tools tools runtime platform)
set(allowed_tools/scriptc tools server runtime platform)
# Headers of a module that some of its users may still not include.
set(forbidden_server runtime/HostLink.h)
set(forbidden_client runtime/HostLink.h)

set(failures "")
foreach(module platform runtime net gamedata host server client patcher tools tools/scriptc)
  file(GLOB_RECURSE files ${ROOT}/${module}/*.h ${ROOT}/${module}/*.cpp ${ROOT}/${module}/*.inc)
  if(module STREQUAL "tools")
    # The compiler of dialog sources has a row of its own.
    list(FILTER files EXCLUDE REGEX "^${ROOT}/tools/scriptc/")
  endif()
  foreach(file ${files})
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" path "${line}")
      if(NOT path MATCHES "/")
        continue() # beside the including file
      endif()
      string(REGEX REPLACE "/.*" "" target "${path}")
      list(FIND allowed_${module} ${target} index)
      list(FIND forbidden_${module} ${path} banned)
      if(index EQUAL -1 OR NOT banned EQUAL -1)
        file(RELATIVE_PATH rel ${ROOT} ${file})
        list(APPEND failures "${rel}: ${module} may not include \"${path}\"")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "every include follows the module graph")
