# Stamps a linked web build with its build name, after linking: the name is a hash of the files a
# player downloads, so that any change to one of them names a new build.
#   cmake -DDIR=<folder of zarnavo.html> -DWEB=<the source's web folder> -P stamp.cmake
# In zarnavo.html the build's meta tag gets the name and the program's address carries it; sw.js is
# written from sw.js.in with the name and the files it keeps; the manifest is copied beside them.
foreach(variable DIR WEB)
  if(NOT ${variable})
    message(FATAL_ERROR "stamp.cmake needs -D${variable}=...")
  endif()
endforeach()

set(kept zarnavo.js zarnavo.wasm zarnavo.data)
set(files manifest.webmanifest icon-192.png icon-512.png)
configure_file(${WEB}/manifest.webmanifest ${DIR}/manifest.webmanifest COPYONLY)

set(hashes "")
foreach(file IN LISTS kept files)
  file(SHA256 ${DIR}/${file} hash)
  string(APPEND hashes "${file} ${hash}\n")
endforeach()
foreach(source shell.html sw.js.in)
  file(SHA256 ${WEB}/${source} hash)
  string(APPEND hashes "${source} ${hash}\n")
endforeach()
string(SHA256 build "${hashes}")
string(SUBSTRING "${build}" 0 16 build)

file(READ ${DIR}/zarnavo.html page)
string(REGEX REPLACE "<meta name=\"zarnavo-build\" content=\"[^\"]*\">" "<meta name=\"zarnavo-build\" content=\"${build}\">"
       stamped "${page}")
string(REGEX REPLACE "src=\"zarnavo\\.js(\\?v=[^\"]*)?\"" "src=\"zarnavo.js?v=${build}\"" stamped "${stamped}")
if(NOT stamped MATCHES "content=\"${build}\"" OR NOT stamped MATCHES "zarnavo\\.js\\?v=${build}")
  message(FATAL_ERROR "${DIR}/zarnavo.html has no build tag or no program to stamp")
endif()
if(NOT stamped STREQUAL page)
  file(WRITE ${DIR}/zarnavo.html "${stamped}")
endif()

set(listed "")
foreach(file IN LISTS kept)
  list(APPEND listed "\"${file}?v=${build}\"")
endforeach()
foreach(file IN LISTS files)
  list(APPEND listed "\"${file}\"")
endforeach()
list(JOIN listed ", " ZARNAVO_FILES)
set(ZARNAVO_BUILD ${build})
configure_file(${WEB}/sw.js.in ${DIR}/sw.js @ONLY)
message(STATUS "The web build is ${build}")
