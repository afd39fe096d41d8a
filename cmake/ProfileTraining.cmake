# The training run of a release tree (see ProfileGuided.cmake):
#   cmake -DPROGRAM=<plugin_render_dump> [-DRUNNER=<wine loader>] [-DWINESERVER=<wineserver>]
#         -DPROFILE=<folder> -P ProfileTraining.cmake
# Runs `PROGRAM --train` when the program is newer than the last training, on a fresh data
# folder (and, under Wine, in a private prefix of its own, without a display; both are
# removed afterwards). Its counts are kept in PROFILE/counts, each file replaced only when it
# changed; PROFILE/counts.stamp is touched when any did, so the tree compiles again only what
# a new profile affects.
cmake_policy(VERSION 3.25)

if(EXISTS ${PROFILE}/trained AND NOT ${PROGRAM} IS_NEWER_THAN ${PROFILE}/trained)
  return()
endif()

file(REMOVE_RECURSE ${PROFILE}/raw ${PROFILE}/data)
file(MAKE_DIRECTORY ${PROFILE}/raw ${PROFILE}/counts)
set(ENV{QUORVANE_DATA_DIR} ${PROFILE}/data)
if(RUNNER)
  set(ENV{WINEPREFIX} ${PROFILE}/wineprefix)
  set(ENV{WINEDEBUG} -all)
  set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
  unset(ENV{DISPLAY})
endif()
message(STATUS "Training run: ${PROGRAM} --train")
execute_process(COMMAND ${RUNNER} ${PROGRAM} --train RESULT_VARIABLE status OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
if(RUNNER AND WINESERVER)
  execute_process(COMMAND ${WINESERVER} -k OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND ${WINESERVER} -w OUTPUT_QUIET ERROR_QUIET)
endif()
# A Wine prefix takes more than a gigabyte: made again for the next training.
file(REMOVE_RECURSE ${PROFILE}/wineprefix ${PROFILE}/data)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the training run failed (${status}):\n${output}")
endif()

file(GLOB counts RELATIVE ${PROFILE}/raw ${PROFILE}/raw/*.gcda)
if(NOT counts)
  message(FATAL_ERROR "the training run left no counts in ${PROFILE}/raw")
endif()
set(changed OFF)
foreach(name IN LISTS counts)
  set(kept ${PROFILE}/counts/${name})
  if(EXISTS ${kept})
    file(SHA256 ${kept} before)
    file(SHA256 ${PROFILE}/raw/${name} after)
    if(before STREQUAL after)
      continue()
    endif()
  endif()
  file(COPY_FILE ${PROFILE}/raw/${name} ${kept})
  set(changed ON)
endforeach()
file(GLOB kept RELATIVE ${PROFILE}/counts ${PROFILE}/counts/*.gcda)
foreach(name IN LISTS kept)
  if(NOT name IN_LIST counts)
    file(REMOVE ${PROFILE}/counts/${name})
    set(changed ON)
  endif()
endforeach()
if(changed OR NOT EXISTS ${PROFILE}/counts.stamp)
  file(TOUCH ${PROFILE}/counts.stamp)
endif()
file(TOUCH ${PROFILE}/trained)
