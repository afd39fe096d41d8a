# Two `qhost edit` processes on one data folder, started together, each saving a new patch
# into the same category with Save As while the other holds the library in memory; then a
# fresh instance plays each by its MIDI patch number.
#   -DQHOST=<qhost> -DPLUGIN=<library> -DDATA=<data folder> -DEVENTS=<first>|<second>
#   [-DLAUNCHER=<program that runs qhost, such as Wine's loader>]
string(REPLACE "|" ";" events "${EVENTS}")
list(GET events 0 first)
list(GET events 1 second)
file(REMOVE_RECURSE "${DATA}")
set(ENV{QUORVANE_DATA_DIR} "${DATA}")
file(MAKE_DIRECTORY "${DATA}")
# Both at once, each with its own output file; the shell reports both exit statuses.
execute_process(COMMAND sh -c "$5 \"$0\" edit \"$1\" --seconds 2.6 --events \"$2\" >\"$4/first.out\" 2>&1 & first=$!
                               $5 \"$0\" edit \"$1\" --seconds 2.6 --events \"$3\" >\"$4/second.out\" 2>&1 & second=$!
                               wait $first; a=$?; wait $second; echo \"$a $?\""
                        ${QHOST} ${PLUGIN} ${first} ${second} ${DATA} "${LAUNCHER}"
                RESULT_VARIABLE status OUTPUT_VARIABLE statuses)
string(STRIP "${statuses}" statuses)
if(NOT statuses STREQUAL "0 0")
  file(READ "${DATA}/first.out" a)
  file(READ "${DATA}/second.out" b)
  message(FATAL_ERROR "qhost edit exit statuses ${statuses}\n${a}\n${b}")
endif()
file(STRINGS "${DATA}/0/0/patchList" names)
foreach(name "Night Drive A" "Night Drive B")
  list(FIND names "${name}" at)
  if(at LESS 0)
    message(FATAL_ERROR "'${name}' is not in the category's patchList: ${names}")
  endif()
endforeach()
# Programs 98 and 99 (97 and 98 from 0) of group 0, each in a fresh instance.
foreach(pair "97:Night Drive A" "98:Night Drive B")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 program)
  list(GET pair 1 name)
  execute_process(COMMAND ${LAUNCHER} ${QHOST} render ${PLUGIN} --program ${program}:0 --note 60:0.1:0.5 --seconds 1
                          --chunk-out "${DATA}/played.chunk"
                  RESULT_VARIABLE status OUTPUT_VARIABLE played ERROR_VARIABLE err)
  file(READ "${DATA}/played.chunk" chunk)
  if(NOT status EQUAL 0 OR NOT chunk MATCHES "PatchName = ${name}\n")
    message(FATAL_ERROR "program ${program} does not play '${name}' (${status}):\n${played}${err}")
  endif()
  if(NOT played MATCHES "rms.1: 0\\.0*[1-9]")
    message(FATAL_ERROR "'${name}' plays silence:\n${played}")
  endif()
  message(STATUS "${name}: ${played}")
endforeach()
