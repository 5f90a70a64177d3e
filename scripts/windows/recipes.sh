# Recipes for the static Windows libraries, sourced by build.sh: one function per library, each
# building one Debian source package for x86_64-w64-mingw32 and installing it into $prefix.
# This file, the patches and the toolchain file make the cache key: any change here rebuilds
# every library.
#
# Each recipe gets the unpacked source folder as $1 and may use $prefix, $work (a scratch folder
# of its own), $toolchain, $triplet, $jobs and the helpers below.

# The Debian source packages, in build order (a library comes after those it needs).
source_packages=(zlib libpng1.6 libjpeg-turbo tiff openjpeg2 jbig2dec freetype harfbuzz mupdf fmtlib
  qpdf googletest benchmark openssl qt6-base)

# The source package each recipe builds.
declare -A recipe_of=(
  [zlib]=recipe_zlib [libpng1.6]=recipe_libpng [libjpeg-turbo]=recipe_libjpeg [tiff]=recipe_tiff
  [openjpeg2]=recipe_openjpeg [jbig2dec]=recipe_jbig2dec [freetype]=recipe_freetype
  [harfbuzz]=recipe_harfbuzz [mupdf]=recipe_mupdf [fmtlib]=recipe_fmt [qpdf]=recipe_qpdf
  [googletest]=recipe_googletest [benchmark]=recipe_benchmark [openssl]=recipe_openssl
  [qt6-base]=recipe_qt
)

cc_win="$triplet-gcc-posix"
ar_win="$triplet-ar"
cflags_win="-O2 -DNDEBUG"

# Configures, builds and installs a CMake project as static libraries for Windows.
cmake_static() {
  local src=$1
  shift
  cmake -S "$src" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVARDELLE_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF "$@"
  nice -n 15 cmake --build "$work/build" -j "$jobs"
  cmake --install "$work/build"
}

# Compiles C files into one static library: archive name, then compiler flags and files
# (arguments ending in .c are the files).
compile_archive() {
  local archive=$1
  shift
  local flags=() files=() f
  for f in "$@"; do
    if [[ $f == *.c ]]; then files+=("$f"); else flags+=("$f"); fi
  done
  mkdir -p "$work/obj"
  # shellcheck disable=SC2086 # $cflags_win is a list of flags
  (cd "$work/obj" && printf '%s\0' "${files[@]}" |
    nice -n 15 xargs -0 -n 1 -P "$jobs" "$cc_win" $cflags_win "${flags[@]}" -c)
  mkdir -p "$(dirname "$archive")"
  rm -f "$archive"
  "$ar_win" rcs "$archive" "$work"/obj/*.o
}

# Writes a pkg-config file into the prefix: name, version, Cflags, Libs, Requires.private.
write_pc() {
  local name=$1 version=$2 cflags=$3 libs=$4 requires=${5:-}
  mkdir -p "$prefix/lib/pkgconfig"
  cat >"$prefix/lib/pkgconfig/$name.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: $name
Description: $name, static, for Windows
Version: $version
Requires.private: $requires
Libs: $libs
Cflags: $cflags
EOF
}

# zlib: its few C files compiled directly (the Debian source has no MinGW makefile).
recipe_zlib() {
  local src=$1
  compile_archive "$prefix/lib/libz.a" "$src"/{adler32,compress,crc32,deflate,gzclose,gzlib,gzread,gzwrite,infback,inffast,inflate,inftrees,trees,uncompr,zutil}.c
  mkdir -p "$prefix/include"
  cp "$src/zlib.h" "$src/zconf.h" "$prefix/include/"
  write_pc zlib "$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$src/zlib.h")" \
    "-I\${includedir}" "-L\${libdir} -lz"
}

recipe_libpng() {
  cmake_static "$1" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF \
    -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=OFF
}

# libjpeg-turbo with its SIMD code (nasm), the libjpeg 6b interface as in Debian.
recipe_libjpeg() {
  cmake_static "$1" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON \
    -DREQUIRE_SIMD=ON -DCMAKE_ASM_NASM_COMPILER=nasm
}

# libtiff for seal images, with the compressions scanners write (Deflate, JPEG, LZW, PackBits,
# CCITT) and none of the libraries it could add.
recipe_tiff() {
  cmake_static "$1" -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF \
    -Dcxx=OFF -Dzlib=ON -Djpeg=ON -Dlibdeflate=OFF -Djbig=OFF -Dlerc=OFF -Dlzma=OFF -Dzstd=OFF \
    -Dwebp=OFF
}

recipe_openjpeg() {
  cmake_static "$1" -DBUILD_STATIC_LIBS=ON -DBUILD_CODEC=OFF -DBUILD_TESTING=OFF \
    -DBUILD_PKGCONFIG_FILES=ON
}

# jbig2dec: the library's C files, as MuPDF's own build compiles them (no configure script in
# the source package).
recipe_jbig2dec() {
  local src=$1
  # jbig2.h defines inline away when it is not a macro, which turns MinGW's inline C library
  # functions (llabs, _Exit...) into definitions in every file that includes it; GCC has inline.
  sed -i 's/^#ifndef inline$/#if !defined(inline) \&\& !defined(__GNUC__)/' "$src/jbig2.h"
  grep -q '^#if !defined(inline) && !defined(__GNUC__)$' "$src/jbig2.h"
  compile_archive "$prefix/lib/libjbig2dec.a" -DHAVE_STDINT_H "$src"/jbig2.c \
    "$src"/jbig2_{arith,arith_iaid,arith_int,generic,halftone,huffman,hufftab,image,mmr,page,refinement,segment,symbol_dict,text}.c
  mkdir -p "$prefix/include"
  cp "$src/jbig2.h" "$prefix/include/"
  write_pc jbig2dec "$(sed -n 's/^AC_INIT(\[jbig2dec\], \[\([^]]*\)\].*/\1/p' "$src/configure.ac.in")" \
    "-I\${includedir}" "-L\${libdir} -ljbig2dec"
}

# FreeType for MuPDF on the zlib above (its own copy of zlib would clash with it); no bzip2,
# PNG glyphs or Brotli.
recipe_freetype() {
  cmake_static "$1" -DFT_REQUIRE_ZLIB=TRUE -DFT_DISABLE_BZIP2=TRUE -DFT_DISABLE_PNG=TRUE \
    -DFT_DISABLE_HARFBUZZ=TRUE -DFT_DISABLE_BROTLI=TRUE
}

# HarfBuzz with its FreeType functions, which MuPDF uses. Its CMakeLists.txt reads the headers'
# folder before setting it, so it is given: otherwise its CMake package names /harfbuzz, and Qt
# takes the package for broken.
recipe_harfbuzz() {
  cmake_static "$1" -DHB_BUILD_SUBSET=OFF -DHB_HAVE_FREETYPE=ON -DHB_HAVE_GLIB=OFF \
    -DHB_HAVE_ICU=OFF -DHB_BUILD_UTILS=OFF -DHB_HAVE_GOBJECT=OFF -DHB_BUILD_TESTS=OFF \
    -DCMAKE_INSTALL_INCLUDEDIR=include
  if [[ ! -f $prefix/lib/pkgconfig/harfbuzz.pc ]]; then
    write_pc harfbuzz "$(sed -n 's/^#define HB_VERSION_STRING "\(.*\)"/\1/p' \
      "$prefix/include/harfbuzz/hb-version.h")" "-I\${includedir}/harfbuzz" "-L\${libdir} -lharfbuzz"
  fi
}

# MuPDF's built-in fonts, put back as Debian's packaging does (debian/replace-fonts.sh): the
# Base-14 fonts converted from URW's Type 1 fonts to CFF, and Noto Serif CJK under the name of
# Source Han Serif (the same font), which fz_new_cjk_font uses. The other Noto fonts and the SIL
# fonts are left out (TOFU in the build flags).
mupdf_fonts() {
  local src=$1 f
  mkdir -p "$src/resources/fonts/urw/input"
  for f in /usr/share/fonts/type1/urw-base35/*; do
    cp "$f" "$src/resources/fonts/urw/input/"
  done
  mv "$src/resources/fonts/urw/input/D050000L.afm" "$src/resources/fonts/urw/input/Dingbats.afm"
  mv "$src/resources/fonts/urw/input/D050000L.t1" "$src/resources/fonts/urw/input/Dingbats.t1"
  (cd "$src/resources/fonts/urw" && PATH=$PATH:/usr/libexec/afdko bash tocff.sh)
  mv "$src/resources/fonts/urw/D050000L.cff" "$src/resources/fonts/urw/Dingbats.cff"
  rm -rf "$src/resources/fonts/urw/input"
  cp /usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc \
    "$src/resources/fonts/han/SourceHanSerif-Regular.ttc"
}

# What the engine leaves out of MuPDF: HTML and EPUB documents (and with them the Gumbo HTML5
# parser), JavaScript, ICC colour management (as in Debian's build), DOCX and ODT output.
mupdf_configuration() {
  local src=$1
  sed -i '/^#define FZ_CONFIG_H$/a\
\
/* Vardelle'\''s Windows build. */\
#define FZ_ENABLE_HTML 0\
#define FZ_ENABLE_EPUB 0\
#define FZ_ENABLE_JS 0\
#define FZ_ENABLE_ICC 0\
#define FZ_ENABLE_DOCX_OUTPUT 0\
#define FZ_ENABLE_ODT_OUTPUT 0' "$src/include/mupdf/fitz/config.h"
  patch -d "$src" -p1 <"$patches/mupdf-xml-without-html5.patch"
}

# MuPDF: libmupdf.a alone (its third-party libraries are the ones above), fonts embedded as
# binary objects by the MinGW linker.
recipe_mupdf() {
  local src=$1
  mupdf_fonts "$src"
  mupdf_configuration "$src"
  mkdir -p "$src/source/pdf/cmaps"
  (cd "$src" && PATH=/usr/bin:$PATH sh scripts/runcmapdump.sh >/dev/null)
  local make_args=(
    OS=mingw64-cross build=release OUT=build/windows verbose=yes
    CC="$cc_win" CXX="$triplet-g++-posix" AR="$ar_win" LD="$triplet-ld"
    HAVE_OBJCOPY=yes 'OBJCOPY_CMD=$(MKTGTDIR) ; $(LD) -r -b binary -o $@ $<'
    HAVE_X11=no HAVE_GLUT=no HAVE_LIBCRYPTO=no
    USE_SYSTEM_LIBS=yes USE_SYSTEM_MUJS=yes USE_SYSTEM_LCMS2=yes
    XCFLAGS="-DTOFU -I$prefix/include"
    SYS_FREETYPE_CFLAGS="-I$prefix/include/freetype2"
    SYS_HARFBUZZ_CFLAGS="-I$prefix/include/harfbuzz"
    SYS_OPENJPEG_CFLAGS="-I$(dirname "$(echo "$prefix"/include/openjpeg-*/openjpeg.h)") -DOPJ_STATIC"
    SYS_LIBJPEG_CFLAGS= SYS_ZLIB_CFLAGS= SYS_JBIG2DEC_CFLAGS= SYS_GUMBO_CFLAGS=
  )
  nice -n 15 make -C "$src" -j "$jobs" "${make_args[@]}" build/windows/libmupdf.a
  mkdir -p "$prefix/lib" "$prefix/include"
  cp "$src/build/windows/libmupdf.a" "$prefix/lib/"
  cp -r "$src/include/mupdf" "$prefix/include/"
  write_pc mupdf "$(sed -n 's/^#define FZ_VERSION "\(.*\)"/\1/p' "$src/include/mupdf/fitz/version.h")" \
    "-I\${includedir}" "-L\${libdir} -lmupdf" "freetype2 harfbuzz libopenjp2 libjpeg jbig2dec zlib"
}

recipe_fmt() {
  cmake_static "$1" -DFMT_TEST=OFF -DFMT_DOC=OFF -DFMT_INSTALL=ON
}

# libqpdf alone, with its own (native) crypto: no GnuTLS or OpenSSL.
recipe_qpdf() {
  local src=$1
  # MinGW's import libraries have lower-case names, and Linux file names are case-sensitive.
  sed -i 's/CMAKE_REQUIRED_LIBRARIES Advapi32)/CMAKE_REQUIRED_LIBRARIES advapi32)/' "$src/CMakeLists.txt"
  cmake -S "$src" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVARDELLE_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DUSE_IMPLICIT_CRYPTO=OFF \
    -DREQUIRE_CRYPTO_NATIVE=ON -DBUILD_DOC=OFF -DINSTALL_EXAMPLES=OFF
  nice -n 15 cmake --build "$work/build" -j "$jobs" --target libqpdf
  cmake --install "$work/build" --component dev
}

# GoogleTest on Windows threads (its pthread mode does not fit MinGW).
recipe_googletest() {
  cmake_static "$1" -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=ON
}

# The upstream version of an unpacked source package (its Debian version less the revision).
upstream_version() {
  dpkg-parsechangelog -l "$1/debian/changelog" -S Version | sed 's/^[0-9]*://; s/-[^-]*$//'
}

# Google Benchmark, told its version as Debian's packaging does (it reads no Git tags).
recipe_benchmark() {
  cmake_static "$1" -DGIT_VERSION="$(upstream_version "$1")" -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
    -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_INSTALL=ON -DBENCHMARK_INSTALL_DOCS=OFF
}

# OpenSSL's libcrypto and libssl for the signatures (CMS), with its assembly for x86-64.
recipe_openssl() {
  local src=$1
  (cd "$src" && CC="$cc_win" AR="$ar_win" RANLIB="$triplet-ranlib" RC="$triplet-windres" \
    ./Configure mingw64 no-shared no-module no-tests no-engine \
    --prefix="$prefix" --libdir=lib)
  nice -n 15 make -C "$src" -j "$jobs" build_libs
  make -C "$src" install_dev
}

# CLI11 and nlohmann-json are header-only: the build machine's Debian packages give their headers
# and CMake package files, copied into the prefix.
recipe_header_only() {
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -r /usr/include/CLI /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/share/cmake/CLI11 /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
}

# Qt for the window, static: Core, Gui, Widgets and Test, the windows and offscreen platform
# plugins and the Windows styles. The build machine's Qt (Debian's qt6-base-dev, the same version)
# runs moc, rcc and uic. FreeType, HarfBuzz, libpng, libjpeg and zlib are the prefix's, which
# MuPDF links too: Qt's bundled copies would clash with them in one .exe. PCRE2 and
# double-conversion, not in the prefix, are Qt's own. Left out: what the window does not use (SQL,
# network, D-Bus, printing, Concurrent, XML, Vulkan) and tablet events, whose Windows code needs
# wintab.h, which Debian's source package does not ship. OpenGL stays: the windows platform plugin
# does not compile without it. Direct2D stays too: Gui builds its DirectWrite font engine and font
# database only with it, and the windows plugin calls them; Direct 2D 1.1 off leaves out the
# Direct2D platform plugin, which only repeats the windows plugin.
recipe_qt() {
  cmake_static "$1" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake" \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_icu=OFF -DFEATURE_zstd=OFF \
    -DFEATURE_vulkan=OFF -DFEATURE_direct2d1_1=OFF -DFEATURE_tabletevent=OFF \
    -DFEATURE_system_zlib=ON -DFEATURE_system_png=ON -DFEATURE_system_jpeg=ON \
    -DFEATURE_system_freetype=ON -DFEATURE_system_harfbuzz=ON -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_doubleconversion=OFF
}
