# Debian's libmupdf-dev ships static archives only and a stale pkg-config file that omits
# HarfBuzz; this interface target carries the working link line.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MUPDF REQUIRED mupdf)
pkg_check_modules(HARFBUZZ REQUIRED harfbuzz)
add_library(mupdf INTERFACE)
target_include_directories(mupdf SYSTEM INTERFACE ${MUPDF_STATIC_INCLUDE_DIRS})
target_link_libraries(mupdf INTERFACE ${MUPDF_STATIC_LIBRARIES} ${HARFBUZZ_LIBRARIES}
                                      Threads::Threads)
