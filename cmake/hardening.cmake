# The distribution's hardening flags for an optimised build, as Debian builds every package with
# all of its hardening features on: the stack protector, fortified library calls
# (_FORTIFY_SOURCE), format checks, read-only relocations bound at load, a position-independent
# program. They come from dpkg-buildflags itself, so a newer Debian's set is taken as it stands.
# Its optimisation and debug levels are left out: the build type gives those (-O2 and the
# Makefile's line tables). The sanitizer tree is never hardened this way: fortified calls would
# stand between AddressSanitizer and the library calls it checks, and they need optimisation.
# Included by the top CMakeLists.

option(BRINDLEMAR_HARDENING "Build an optimised build with the distribution's hardening flags (dpkg-buildflags)" ON)

if(NOT BRINDLEMAR_HARDENING OR BRINDLEMAR_SANITIZE OR NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  return()
endif()

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
  message(FATAL_ERROR "dpkg-buildflags (package dpkg-dev) gives the release build its hardening flags; install it, "
                      "or configure with -DBRINDLEMAR_HARDENING=OFF")
endif()

# One kind of flags as dpkg-buildflags gives it, without the optimisation and debug levels. Run in
# the source folder, so the file-prefix map it adds names the source folder ("." in debug
# information and in the file names the program reports).
function(brindlemar_distribution_flags kind out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all "DEB_${kind}_MAINT_STRIP=-g -O2"
            ${DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE flags
    OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

brindlemar_distribution_flags(CPPFLAGS cppflags)
brindlemar_distribution_flags(CFLAGS cflags)
brindlemar_distribution_flags(CXXFLAGS cxxflags)
brindlemar_distribution_flags(LDFLAGS ldflags)

# Before the flags a user configured with, so those still have the last word.
string(PREPEND CMAKE_C_FLAGS "${cppflags} ${cflags} ")
string(PREPEND CMAKE_CXX_FLAGS "${cppflags} ${cxxflags} ")
string(PREPEND CMAKE_EXE_LINKER_FLAGS "${ldflags} ")
string(PREPEND CMAKE_SHARED_LINKER_FLAGS "${ldflags} ")
string(PREPEND CMAKE_MODULE_LINKER_FLAGS "${ldflags} ")

# A position-independent program whatever the compiler's own default: -fPIE and -pie on every
# target, which CMake adds only when asked.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

message(STATUS "Hardening flags: ${cppflags} ${cxxflags} | ${ldflags}")
