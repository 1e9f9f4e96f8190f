# How the programs are built beyond the compiler's defaults: Debian's hardening
# for release builds on Linux, no build paths or times inside the binaries (two
# builds of one commit are identical), and, for the Linux tarball, programs
# that load no shared library at all.
set(qeld_release_config "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")

# Where the sources and the build folder lie must not reach the binaries. The
# build folder's map comes last so that it wins inside the source tree.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
    -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
endif()
if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_link_options(-Wl,--no-insert-timestamp)  # no build time in the .exe header
endif()

if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(qeld_hardening_default ON)
else()
  set(qeld_hardening_default OFF)
endif()
option(QELD_HARDENING "Build release programs with Debian's hardening flags"
  ${qeld_hardening_default})
option(QELD_STATIC "Link the programs statically, for systems other than Debian" OFF)
if(WIN32)
  set(QELD_STATIC OFF)  # the toolchain links Windows programs statically anyway
endif()

# A packager's flags (CXXFLAGS and LDFLAGS, as CMake takes them) stand: an
# optimisation level of theirs is not overridden by the build type's, and of
# the hardening below only what they did not choose is added.
set(qeld_their_flags "${CMAKE_CXX_FLAGS}")
set(qeld_their_link_flags "${CMAKE_EXE_LINKER_FLAGS}")
if(qeld_their_flags MATCHES "(^| )-O")
  foreach(config RELEASE RELWITHDEBINFO MINSIZEREL DEBUG)
    string(REGEX REPLACE "(^| )-O[^ ]*" "" CMAKE_CXX_FLAGS_${config} "${CMAKE_CXX_FLAGS_${config}}")
  endforeach()
endif()

if(QELD_HARDENING)
  # As dpkg-buildflags gives them: checked string and memory functions, stack
  # protection, format strings that cannot be attacked, a position-independent
  # program and a relocation table that is read-only before it starts.
  if(NOT qeld_their_flags MATCHES "_FORTIFY_SOURCE")
    add_compile_options("$<${qeld_release_config}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  endif()
  if(NOT qeld_their_flags MATCHES "-f(no-)?stack-protector")
    add_compile_options("$<${qeld_release_config}:-fstack-protector-strong>")
  endif()
  if(NOT qeld_their_flags MATCHES "-W(no-)?format")
    add_compile_options("$<${qeld_release_config}:-Wformat;-Werror=format-security>")
  endif()
  if(NOT qeld_their_link_flags MATCHES "relro")
    add_link_options("$<${qeld_release_config}:-Wl,-z,relro>")
  endif()
  if(NOT qeld_their_link_flags MATCHES "-z,(now|lazy)")
    add_link_options("$<${qeld_release_config}:-Wl,-z,now>")
  endif()
  if(QELD_STATIC)
    # A static program is position-independent only where the C library has
    # the start file for it (Debian's armhf has none): there it is plainly
    # static, hardened otherwise.
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_FLAGS -fPIE)
    set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
    check_cxx_source_compiles("int main() { return 0; }" QELD_HAVE_STATIC_PIE)
    unset(CMAKE_REQUIRED_FLAGS)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(QELD_HAVE_STATIC_PIE)
      # CMake's own PIE flag would come after this one and undo the static link.
      add_compile_options(-fPIE)
      add_link_options(-static-pie)
    else()
      add_link_options(-static)
    endif()
  else()
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    include(CheckPIESupported)
    check_pie_supported()
  endif()
elseif(QELD_STATIC)
  add_link_options(-static)
endif()
