# Builds one layer probe: an "own" probe (headers of the layer and below) must
# build; an "upper" probe (a header of a layer above) must fail because the
# header is not found, not for any other reason.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(EXPECT STREQUAL "own")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${TARGET} does not build:\n${out}${err}")
  endif()
elseif(rc EQUAL 0)
  message(FATAL_ERROR "${TARGET} builds: an include runs upwards unnoticed")
elseif(NOT "${out}${err}" MATCHES "No such file or directory")
  message(FATAL_ERROR "${TARGET} fails for another reason:\n${out}${err}")
endif()
