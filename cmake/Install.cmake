# What "cmake --install" puts in place: the program, its completion scripts and its manual pages.
# The scripts and the pages are made at build time from the command tree of the program built
# here, so the default build makes everything the installation needs.
include(GNUInstallDirs)
install(TARGETS oxlen-console RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Completion scripts, written by the program itself (signed out, so it contacts no server).
set(completion_dir ${CMAKE_BINARY_DIR}/completion)
set(completion_scripts)
foreach(shell bash zsh fish)
  add_custom_command(OUTPUT ${completion_dir}/oxlen-console.${shell}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${completion_dir}
    COMMAND ${CMAKE_COMMAND} -E env OXLEN_CONFIG=${completion_dir}/none/config.yaml
      $<TARGET_FILE:oxlen-console> completion ${shell} > ${completion_dir}/oxlen-console.${shell}
    DEPENDS oxlen-console VERBATIM)
  list(APPEND completion_scripts ${completion_dir}/oxlen-console.${shell})
endforeach()
add_custom_target(completion_scripts ALL DEPENDS ${completion_scripts})
# Where each shell looks depends on the prefix given at install time ("--prefix"), so the
# destinations are chosen then.
install(CODE "set(OXLEN_COMPLETION_DIR \"${completion_dir}\")
set(OXLEN_DATADIR \"${CMAKE_INSTALL_DATADIR}\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/install_completions.cmake)

# Manual pages: one per command, gzip-compressed without names or times, so that the same tree
# gives the same files. The directory is made afresh, so a removed command leaves no page. They
# carry the release's date: the date of the newest entry of packaging/changelog.in.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog.in changelog_dates REGEX "^ -- ")
list(GET changelog_dates 0 release_date)
if(NOT release_date MATCHES ", ([0-9][0-9]) (...) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/changelog.in: no date in its newest entry's trailer line")
endif()
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months "${CMAKE_MATCH_2}" month)
if(month LESS 0)
  message(FATAL_ERROR "packaging/changelog.in: no month named ${CMAKE_MATCH_2}")
endif()
math(EXPR month "${month} + 1")
if(month LESS 10)
  set(month 0${month})
endif()
set(OXLEN_RELEASE_DATE ${year}-${month}-${day})
set(man_dir ${CMAKE_BINARY_DIR}/man/man1)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/pages.stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${man_dir}
  COMMAND oxlen-console-man ${man_dir} ${OXLEN_RELEASE_DATE}
  COMMAND sh -c "gzip -9nf '${man_dir}'/*.1"
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/man/pages.stamp
  DEPENDS oxlen-console-man ${CMAKE_SOURCE_DIR}/packaging/changelog.in VERBATIM)
add_custom_target(man_pages ALL DEPENDS ${CMAKE_BINARY_DIR}/man/pages.stamp)
install(DIRECTORY ${man_dir}/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
  FILES_MATCHING PATTERN "*.1.gz")
