# The Windows build (cmake/MinGW64.cmake, from tools/build-windows.sh): its tests run under Wine
# through tools/windows/wine-run.sh, in a Wine prefix of the build's own, with the folders of
# the DLLs they need (Qt, QScintilla, libthai, the mingw runtime) on Wine's PATH.
set(ORVELIN_WINDOWS_DLL_PATH "" CACHE STRING
    "Folders (;-separated) of the DLLs the Windows programs need, for running them under Wine")
if(CMAKE_CROSSCOMPILING)
  set(ORVELIN_WINEPREFIX "${PROJECT_BINARY_DIR}/wine-prefix" CACHE PATH
      "The Wine prefix the tests run in (made on first use)")
  # The mingw runtime: libstdc++, libgcc_s and libwinpthread.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                  OUTPUT_VARIABLE runtime_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libwinpthread-1.dll
                  OUTPUT_VARIABLE pthread_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(dll_path ${ORVELIN_WINDOWS_DLL_PATH})
  foreach(dll IN ITEMS "${runtime_dll}" "${pthread_dll}")
    if(IS_ABSOLUTE "${dll}")
      get_filename_component(dir "${dll}" DIRECTORY)
      list(APPEND dll_path "${dir}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES dll_path)
  string(REPLACE ";" ":" ORVELIN_WINE_DLL_PATH "${dll_path}")
  set(CMAKE_CROSSCOMPILING_EMULATOR
      "${PROJECT_SOURCE_DIR}/tools/windows/wine-run.sh;--prefix;${ORVELIN_WINEPREFIX};--dlls;${ORVELIN_WINE_DLL_PATH};--fonts;${PROJECT_BINARY_DIR}/fonts;--thai-dictionary;${ORVELIN_LIBTHAI_DICTDIR};--"
      CACHE INTERNAL "")
endif()
