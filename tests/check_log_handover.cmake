# Fails when the module hands log4cxx a message by any way but a log string:
# log4cxx decodes a std::string or std::wstring message with the process's
# locale, which outside a UTF-8 locale makes "?" of every byte above 127.
execute_process(COMMAND nm -D -C --undefined-only ${MODULE} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(decoding "")
foreach(line ${lines})
  if(line MATCHES "log4cxx::Logger::(forcedLog|log|l7dlog|trace|debug|info|warn|error|fatal)\\(")
    list(APPEND decoding "${line}")
  endif()
endforeach()
if(decoding)
  message(FATAL_ERROR "messages handed to log4cxx for decoding: ${decoding}")
endif()
