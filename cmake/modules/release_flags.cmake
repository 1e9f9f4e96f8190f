# How the programs are built beyond the compiler's defaults: hardening for
# release builds as the OpenSSF's compiler options guide has it for GCC 12 (on
# Linux) and what Windows checks of a program (ASLR, DEP), no build paths or
# times inside the binaries (two builds of one commit are identical), and, for
# the Linux tarball, programs that load no shared library at all.
#
# The hardening, in release builds: on Linux -D_FORTIFY_SOURCE=3,
# -D_GLIBCXX_ASSERTIONS, -fstack-protector-strong, -fstack-clash-protection,
# -Wformat -Werror=format-security, -fcf-protection=full on x86-64,
# -mbranch-protection=standard on aarch64, -Wl,-z,relro,-z,now,
# -Wl,-z,noexecstack and PIE (static PIE for the tarballs where the C library
# has its start file); on Windows --dynamicbase --high-entropy-va --nxcompat.
# tests/packaging/check_packages.sh confirms each on every shipped program.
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

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(qeld_hardening_default ON)
else()
  set(qeld_hardening_default OFF)
endif()
option(QELD_HARDENING "Build release programs with hardening flags" ${qeld_hardening_default})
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

# A flag added to release builds unless the packager's flags already decide
# what it is about (matched by the pattern given).
function(qeld_harden_compile pattern)
  if(NOT qeld_their_flags MATCHES "${pattern}")
    add_compile_options("$<${qeld_release_config}:${ARGN}>")
  endif()
endfunction()
function(qeld_harden_link pattern)
  if(NOT qeld_their_link_flags MATCHES "${pattern}")
    add_link_options("$<${qeld_release_config}:${ARGN}>")
  endif()
endfunction()

if(QELD_HARDENING AND WIN32)
  # What Windows checks of a program: a base it may move (ASLR) anywhere in
  # the 64-bit address space, and data it never runs (DEP). Recent MinGW
  # linkers default to these; saying so keeps an older one from leaving them
  # out, and the package checks read them back from the .exe header.
  qeld_harden_link("dynamicbase" -Wl,--dynamicbase)
  qeld_harden_link("high-entropy-va" -Wl,--high-entropy-va)
  qeld_harden_link("nxcompat" -Wl,--nxcompat)
elseif(QELD_HARDENING)
  # Checked string and memory functions (level 3 also where sizes are known
  # only at run time), checked bounds in the C++ library's containers, stack
  # protection, stack probes that a huge frame cannot jump past, format
  # strings that cannot be attacked, control-flow protection where the
  # processor has it, a stack that never runs code, a position-independent
  # program and a relocation table that is read-only before it starts.
  qeld_harden_compile("_FORTIFY_SOURCE" -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3)
  qeld_harden_compile("_GLIBCXX_ASSERTIONS" -D_GLIBCXX_ASSERTIONS)
  qeld_harden_compile("-f(no-)?stack-protector" -fstack-protector-strong)
  qeld_harden_compile("-f(no-)?stack-clash-protection" -fstack-clash-protection)
  qeld_harden_compile("-W(no-)?format" -Wformat -Werror=format-security)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    qeld_harden_compile("-f(no-)?cf-protection" -fcf-protection=full)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    qeld_harden_compile("-mbranch-protection" -mbranch-protection=standard)
  endif()
  qeld_harden_link("relro" -Wl,-z,relro)
  qeld_harden_link("-z,(now|lazy)" -Wl,-z,now)
  qeld_harden_link("(no)?execstack" -Wl,-z,noexecstack)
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
