# Profile-guided optimisation of release trees. A release tree first builds the same sources
# instrumented, in <tree>/profile-training, and runs `plugin_render_dump --train` there
# (natively, or under Wine for a Windows tree): it plays every shipped sound and the
# workout and keys scenarios. The counts it leaves in <tree>/profile/counts steer the tree's
# own compilation: which branches are laid out to fall through, what is inlined and
# unrolled. No float operation changes, so the output stays the same sample for sample
# (the fingerprints check it). Where the training cannot run (a 32-bit Windows tree on a
# machine that runs no 32-bit programs) the tree is built without a profile.
#
# QV_PROFILE_TRAINING names the folder an instrumented (training) tree writes its counts to.
# qv_use_profile(<library>) makes every object of the library and of the libraries it links
# wait for the counts and compile again when they change.

set(QV_PROFILE_TRAINING "" CACHE PATH "Internal: the folder an instrumented training tree writes its counts to")
option(QV_PROFILE_GUIDED "Release trees: optimise from a profile of training renders" ON)
set(QV_PROFILE_IN_USE OFF)

set(_qv_release OFF)
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND QV_PROFILE_GUIDED AND NOT QV_FUZZ AND NOT QV_SANITIZE)
  set(_qv_release ON)
endif()

if(QV_PROFILE_TRAINING)
  # Counts named by the object's path inside the tree, so the release tree finds its own.
  add_compile_options(-fprofile-generate=${QV_PROFILE_TRAINING} -fprofile-prefix-path=${CMAKE_BINARY_DIR}
                      -fprofile-update=single)
  add_link_options(-fprofile-generate=${QV_PROFILE_TRAINING})
elseif(_qv_release AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # The counts and their flags are GCC's.
  message(STATUS "Release without a profile: the profile is made by GCC, not ${CMAKE_CXX_COMPILER_ID}")
elseif(_qv_release)
  # What runs the training program: nothing natively; the Wine loader of the tree's bitness
  # for a Windows tree, if it runs here.
  set(_qv_runner "")
  set(_qv_trainable ON)
  if(CMAKE_CROSSCOMPILING)
    set(_qv_loader wine)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      set(_qv_loader wine64)
    endif()
    find_program(QV_WINE_LOADER NAMES ${_qv_loader} PATHS /usr/lib/wine NO_DEFAULT_PATH)
    if(NOT QV_WINE_LOADER)
      find_program(QV_WINE_LOADER NAMES ${_qv_loader} wine)
    endif()
    find_program(QV_WINESERVER NAMES wineserver)
    set(_qv_runs 1)
    if(QV_WINE_LOADER)
      execute_process(COMMAND ${QV_WINE_LOADER} --version RESULT_VARIABLE _qv_runs OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(NOT _qv_runs EQUAL 0)
      set(_qv_trainable OFF)
      message(STATUS "Release without a profile: this machine cannot run the ${CMAKE_SYSTEM_PROCESSOR} training program")
    endif()
    set(_qv_runner ${QV_WINE_LOADER})
  endif()

  if(_qv_trainable)
    include(ExternalProject)
    set(QV_PROFILE_IN_USE ON)
    set(QV_PROFILE_DIR ${CMAKE_BINARY_DIR}/profile)
    set(_qv_training_tree ${CMAKE_BINARY_DIR}/profile-training)
    set(_qv_training_args -DCMAKE_BUILD_TYPE=Release -DQV_PROFILE_TRAINING=${QV_PROFILE_DIR}/raw
                          "-DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS}" "-DCMAKE_C_FLAGS=${CMAKE_C_FLAGS}")
    if(CMAKE_TOOLCHAIN_FILE)
      list(APPEND _qv_training_args -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE})
    else()
      list(APPEND _qv_training_args -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER} -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER})
    endif()
    ExternalProject_Add(qv_profile_training
      SOURCE_DIR ${PROJECT_SOURCE_DIR}
      BINARY_DIR ${_qv_training_tree}
      CMAKE_GENERATOR ${CMAKE_GENERATOR}
      CMAKE_ARGS ${_qv_training_args}
      # One step builds and trains, so the counts it may change are that step's product.
      BUILD_COMMAND ${CMAKE_COMMAND} --build ${_qv_training_tree} --target plugin_render_dump
      COMMAND ${CMAKE_COMMAND}
        -DPROGRAM=${_qv_training_tree}/out/plugin_render_dump${CMAKE_EXECUTABLE_SUFFIX}
        -DRUNNER=${_qv_runner} -DWINESERVER=${QV_WINESERVER} -DPROFILE=${QV_PROFILE_DIR}
        -P ${CMAKE_CURRENT_LIST_DIR}/ProfileTraining.cmake
      INSTALL_COMMAND ""
      BUILD_ALWAYS ON
      BUILD_BYPRODUCTS ${QV_PROFILE_DIR}/counts.stamp)
    set(_qv_use -fprofile-use=${QV_PROFILE_DIR}/counts -fprofile-prefix-path=${CMAKE_BINARY_DIR}
                -fprofile-partial-training -Wno-missing-profile)
    add_compile_options(${_qv_use})
    add_link_options(${_qv_use})
  endif()
endif()

# The libraries a target links, and theirs, that are built here.
function(_qv_built_libraries target out)
  set(seen ${${out}})
  get_target_property(libraries ${target} LINK_LIBRARIES)
  foreach(library IN LISTS libraries)
    if(TARGET ${library} AND NOT library IN_LIST seen)
      get_target_property(type ${library} TYPE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT library MATCHES "::")
        list(APPEND seen ${library})
        _qv_built_libraries(${library} seen)
      endif()
    endif()
  endforeach()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(qv_use_profile target)
  if(NOT QV_PROFILE_IN_USE)
    return()
  endif()
  set(libraries ${target})
  _qv_built_libraries(${target} libraries)
  foreach(library IN LISTS libraries)
    add_dependencies(${library} qv_profile_training)
    get_target_property(sources ${library} SOURCES)
    get_target_property(directory ${library} SOURCE_DIR)
    set(files "")
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\$<")
        get_filename_component(file ${source} ABSOLUTE BASE_DIR ${directory})
        list(APPEND files ${file})
      endif()
    endforeach()
    if(files)
      set_source_files_properties(${files} TARGET_DIRECTORY ${library} PROPERTIES OBJECT_DEPENDS
                                  ${QV_PROFILE_DIR}/counts.stamp)
    endif()
  endforeach()
endfunction()
