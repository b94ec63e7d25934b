# The distribution's hardening flags for optimised builds (Release and RelWithDebInfo, as the
# Debian package is built): stack protector, fortified glibc calls, format checks, a read-only
# relocation table bound at start, position-independent executables.
#
# Where dpkg-buildflags is present its answer for hardening=+all is taken (so a newer dpkg's
# additions come with it), less its -g, -O and -ffile-prefix-map, which are the build type's
# business; elsewhere the same flags are set directly. Builds under the sanitizers or for
# fuzzing never get them: _FORTIFY_SOURCE's checked calls and ASan's interceptors get in each
# other's way. ORVELIN_HARDENING (the root CMakeLists.txt) turns them off.

if(NOT ORVELIN_HARDENING)
  return()
endif()
if(ORVELIN_SANITIZE OR ORVELIN_FUZZ)
  message(STATUS "Hardening flags: off under the sanitizers and for fuzzing")
  return()
endif()

# Windows executables get what their format has: a stack protector (with mingw's libssp), address
# space randomisation with high-entropy addresses, and data that cannot run. The ELF linker's
# relro and now have no meaning there, and dpkg-buildflags speaks for Debian's own targets only.
if(WIN32)
  set(optimised "$<CONFIG:Release,RelWithDebInfo>")
  foreach(flag -fstack-protector-strong -Wformat -Werror=format-security)
    add_compile_options("$<${optimised}:${flag}>")
  endforeach()
  foreach(flag -fstack-protector-strong -Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat)
    add_link_options("$<${optimised}:${flag}>")
  endforeach()
  message(STATUS "Hardening flags (Windows) for Release and RelWithDebInfo: stack protector, ASLR, NX")
  return()
endif()

find_program(ORVELIN_DPKG_BUILDFLAGS dpkg-buildflags)
mark_as_advanced(ORVELIN_DPKG_BUILDFLAGS)

# Sets <out> to the list of flags dpkg-buildflags gives for <kind> (CXXFLAGS, CPPFLAGS, LDFLAGS).
function(orvelin_dpkg_flags kind out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${ORVELIN_DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed (${status})")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-g[0-9]*$|^-O[0-9sgz]*$|^-ffile-prefix-map=|^-fdebug-prefix-map=")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

if(ORVELIN_DPKG_BUILDFLAGS)
  orvelin_dpkg_flags(CXXFLAGS hardening_compile)
  orvelin_dpkg_flags(CPPFLAGS hardening_preprocess)
  orvelin_dpkg_flags(LDFLAGS hardening_link)
  set(hardening_source "dpkg-buildflags")
else()
  set(hardening_compile -fstack-protector-strong -Wformat -Werror=format-security)
  set(hardening_preprocess -Wdate-time -D_FORTIFY_SOURCE=2)
  set(hardening_link -Wl,-z,relro -Wl,-z,now)
  set(hardening_source "built in")
endif()
# Control-flow protection on x86 (what newer dpkg calls its "branch" feature), where the
# compiler has it and dpkg-buildflags did not give it already.
include(CheckCXXCompilerFlag)
if(NOT "-fcf-protection" IN_LIST hardening_compile
   AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86)$")
  check_cxx_compiler_flag(-fcf-protection ORVELIN_HAVE_CF_PROTECTION)
  if(ORVELIN_HAVE_CF_PROTECTION)
    list(APPEND hardening_compile -fcf-protection)
  endif()
endif()

set(optimised "$<CONFIG:Release,RelWithDebInfo>")
foreach(flag IN LISTS hardening_preprocess hardening_compile)
  add_compile_options("$<${optimised}:${flag}>")
endforeach()
foreach(flag IN LISTS hardening_link)
  add_link_options("$<${optimised}:${flag}>")
endforeach()

# Executables are position independent (Debian's compiler makes them so anyway; this says it
# for every compiler that can).
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

string(REPLACE ";" " " hardening_summary "${hardening_preprocess};${hardening_compile};${hardening_link}")
message(STATUS "Hardening flags (${hardening_source}) for Release and RelWithDebInfo: ${hardening_summary}, PIE")
