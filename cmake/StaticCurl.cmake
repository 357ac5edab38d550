# The release build (OXLEN_STATIC_CURL=<prefix>): libcurl from the prefix, built with OpenSSL,
# zlib and c-ares (scripts/release.sh), is linked in, and so are Debian's static OpenSSL, zlib and
# c-ares, into a program that needs no program interpreter and no shared library, so that it runs
# on any Linux of its processor.
if(NOT EXISTS ${OXLEN_STATIC_CURL}/lib/libcurl.a OR NOT EXISTS ${OXLEN_STATIC_CURL}/include/curl/curl.h)
  message(FATAL_ERROR "OXLEN_STATIC_CURL=${OXLEN_STATIC_CURL} holds no static libcurl")
endif()
# What libcurl.a needs after it, in link order, as its build recorded it.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${OXLEN_STATIC_CURL}/lib/pkgconfig
    ${PKG_CONFIG_EXECUTABLE} --static --libs libcurl
  OUTPUT_VARIABLE static_curl_libs OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(static_curl_libs UNIX_COMMAND "${static_curl_libs}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${OXLEN_STATIC_CURL}/lib/pkgconfig/libcurl.pc)

target_include_directories(oxlen_client BEFORE PRIVATE ${OXLEN_STATIC_CURL}/include)
target_compile_definitions(oxlen_client PRIVATE OXLEN_STATIC_CURL)
target_link_libraries(oxlen_client PUBLIC ${static_curl_libs})
target_compile_definitions(oxlen_base PRIVATE OXLEN_STATIC_OPENSSL)
target_link_libraries(oxlen_base PUBLIC OpenSSL::Crypto)

# -static, not -static-pie: with g++ 12 the latter, beside -static-libstdc++, silently gives a
# dynamic program. The result is checked rather than the flags. oxlen-console-next is the same
# program under another version, which the release tests install with upgrade.
foreach(program oxlen-console oxlen-console-next)
  target_link_options(${program} PRIVATE -static)
  add_custom_command(TARGET ${program} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DREADELF=${CMAKE_READELF}
      -P ${CMAKE_SOURCE_DIR}/cmake/check_static.cmake
    VERBATIM)
endforeach()
