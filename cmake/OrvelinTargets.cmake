# Settings every target of our own gets: strict warnings, kept private so that they never
# reach the code of others; with ORVELIN_WERROR, as errors.
function(orvelin_strict_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion)
  if(ORVELIN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# A library of ours, orvelin_<name>, also known as orvelin::<name>, with the strict warnings
# and an include root of its own: its folder is seen there, and only its folder, so that its
# headers are included as "<folder>/Header.h" by the targets that link it and by no others.
# The build so keeps the layers' arrows (codec <- document <- app, codec/document <- cli).
#   orvelin_add_library(<name> FOLDER <folder> SOURCES <files...>)
function(orvelin_add_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FOLDER" "SOURCES")
  add_library(orvelin_${name} STATIC ${arg_SOURCES})
  add_library(orvelin::${name} ALIAS orvelin_${name})
  orvelin_include_root(${name} ${arg_FOLDER})
  target_include_directories(orvelin_${name} PUBLIC ${ORVELIN_INCLUDE_ROOT_${name}})
  orvelin_strict_warnings(orvelin_${name})
endfunction()

# Makes the include root of library <name>: a folder in the build tree holding a link named
# <folder> to the source folder. Sets ORVELIN_INCLUDE_ROOT_<name> (also for targets, such as
# the fuzz targets, that compile a library's sources themselves).
function(orvelin_include_root name folder)
  set(root "${PROJECT_BINARY_DIR}/include-roots/${name}")
  file(MAKE_DIRECTORY "${root}")
  file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
  set(ORVELIN_INCLUDE_ROOT_${name} "${root}" CACHE INTERNAL "include root of orvelin_${name}")
endfunction()

# A test executable, <name>, with the strict warnings, tests/ on its include path (for the
# shared "support/X.h" helpers) and ORVELIN_CORPUS_DIR defined, registered with ctest:
#   orvelin_add_test(<name> SOURCES <files...> LINK <targets...> [DEFINITIONS <defs...>]
#                    GTEST | QTEST)
# GTEST: every GoogleTest case becomes a ctest test of its own, named <Suite>.<Case>.
# QTEST: one ctest test, <folder>.<name> (<folder> is the tests/ subfolder declaring it),
# labelled gui (tools/test.sh runs that label once more under the sanitizers), run offscreen
# with a private XDG runtime folder and at most 300 s.
function(orvelin_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "GTEST;QTEST" "" "SOURCES;LINK;DEFINITIONS")
  if(arg_GTEST STREQUAL arg_QTEST)
    message(FATAL_ERROR "orvelin_add_test(${name}): say GTEST or QTEST, one of them")
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LINK})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE ORVELIN_CORPUS_DIR="${ORVELIN_CORPUS_DIR}"
                                             ${arg_DEFINITIONS})
  orvelin_strict_warnings(${name})
  if(arg_GTEST)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
    return()
  endif()
  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  set(runtime "${CMAKE_CURRENT_BINARY_DIR}/xdg-runtime")
  file(MAKE_DIRECTORY "${runtime}")
  file(CHMOD "${runtime}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  add_test(NAME ${folder}.${name} COMMAND ${name})
  set_tests_properties(${folder}.${name} PROPERTIES
    LABELS gui
    TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_DISABLE_STACK_DUMP=1;XDG_RUNTIME_DIR=${runtime}")
endfunction()

# Installs <source> compressed with gzip -9n (no name, no time stamp: the same bytes on every
# build), as Debian wants man pages and changelogs:
#   orvelin_install_gzipped(<source> DESTINATION <dir> [RENAME <name>])
# installs <dir>/<name or source's name>.gz. The file is compressed at build time.
find_program(ORVELIN_GZIP gzip REQUIRED)
mark_as_advanced(ORVELIN_GZIP)
function(orvelin_install_gzipped source)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESTINATION;RENAME" "")
  if(NOT arg_DESTINATION)
    message(FATAL_ERROR "orvelin_install_gzipped(${source}): DESTINATION is missing")
  endif()
  get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(name "${source}" NAME)
  if(arg_RENAME)
    set(name "${arg_RENAME}")
  endif()
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/gzipped")
  add_custom_command(
    OUTPUT "${dir}/${name}.gz"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
    COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${dir}/${name}"
    COMMAND ${ORVELIN_GZIP} -9nf "${dir}/${name}"
    DEPENDS "${source}"
    COMMENT "Compressing ${name}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER "gzip_${arg_DESTINATION}_${name}" target)
  add_custom_target(${target} ALL DEPENDS "${dir}/${name}.gz")
  install(FILES "${dir}/${name}.gz" DESTINATION "${arg_DESTINATION}")
endfunction()

# Installs the executable <target> in the bin folder. A stripped install (cpack, or
# cmake --install --strip) also drops the .comment section, the compiler's name that the
# C runtime's start files bring in, as Debian's own stripping does.
function(orvelin_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(CMAKE_OBJCOPY)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        set(program \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>\")
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment \"\${program}\"
                        RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
          message(FATAL_ERROR \"objcopy --remove-section=.comment \${program} failed\")
        endif()
      endif()")
  endif()
endfunction()
