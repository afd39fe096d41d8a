set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QV_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/Toolchain-mingw-common.cmake)
