# The configuration header. Each value becomes a GBK literal ("..."_gbk), converted at
# compile time with the project's own code-page table: a value pasted as UTF-8
# (-DLUMIVO_PUBLISHER_SITE_NAME=酷音网) reaches the program as GBK, and one holding a
# character that code page 936 lacks stops the build at that line of the header.
set(LUMIVO_CONFIG_VALUES LUMIVO_SITE_DOMAIN LUMIVO_MOBILE_HOST LUMIVO_HANDLER_HOST
                         LUMIVO_PUBLISHER_SITE LUMIVO_PUBLISHER_SITE_NAME)

function(lumivo_configure_header template output)
  foreach(name IN LISTS LUMIVO_CONFIG_VALUES)
    set(value "${${name}}")
    if(value MATCHES "[\t\r\n]")
      message(FATAL_ERROR "${name} holds a tab or a line break; it must be one line of text")
    endif()
    # Inside a C++ string literal; the cache keeps the value as given.
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    set(${name} "${value}")
  endforeach()
  configure_file(${template} ${output} @ONLY)
endfunction()
