# cmake -DFILES=a;b -DALLOW=regex -DLAYER=name -DSTAMP=file -P check_includes.cmake:
# stops the build when one of the files includes a header of this project
# that the regex does not allow; touches the stamp otherwise.
foreach(file ${FILES})
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" included "${line}")
    if(NOT included MATCHES "${ALLOW}")
      message(FATAL_ERROR "${file} includes ${included}, which ${LAYER} may not reach")
    endif()
  endforeach()
endforeach()
file(TOUCH ${STAMP})
