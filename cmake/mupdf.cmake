# Debian's libmupdf-dev ships static archives only and a stale pkg-config file that omits
# HarfBuzz; this interface target carries the working link line. Its name must not be "mupdf":
# CMake would take the archive name "mupdf" in the list below for the target itself.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MUPDF REQUIRED mupdf)
pkg_check_modules(HARFBUZZ REQUIRED harfbuzz)
add_library(MuPDF::MuPDF INTERFACE IMPORTED)
target_include_directories(MuPDF::MuPDF SYSTEM INTERFACE ${MUPDF_STATIC_INCLUDE_DIRS})
target_link_directories(MuPDF::MuPDF INTERFACE ${MUPDF_STATIC_LIBRARY_DIRS})
target_link_libraries(MuPDF::MuPDF INTERFACE ${MUPDF_STATIC_LIBRARIES} ${HARFBUZZ_LIBRARIES}
                                             Threads::Threads)
