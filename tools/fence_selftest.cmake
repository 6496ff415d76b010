cmake_policy(SET CMP0007 NEW)
# Runs the fences on small trees under WORK: a clean tree passes, and every
# kind of bad file, and a library that links one defined after it, fails.
function(write_tree name)
  set(root ${WORK}/${name})
  file(REMOVE_RECURSE ${root})
  file(WRITE ${root}/src/low/low.h "#pragma once\nint low();\n")
  file(WRITE ${root}/src/low/low.cpp "#include \"low/low.h\"\n\n#include <cstring>\n\n// exit( in a comment is fine\nint low() { return 1; }\n")
  file(WRITE ${root}/src/high/high.h "#pragma once\nint high();\n")
  file(WRITE ${root}/src/high/high.cpp "#include \"high/high.h\"\n\n#include \"low/low.h\"\n\nint high() { return low(); }\n")
  file(WRITE ${root}/src/platform/host.cpp "#include <chrono>\n#include <thread>\n#include <cstdlib>\nconst char* home() { return std::getenv(\"HOME\"); }\n")
  file(WRITE ${root}/src/platform/window.cpp "#include <SDL.h>\n#include <png.h>\n")
  file(WRITE ${root}/src/main.cpp "#include \"high/high.h\"\n#include \"platform/window.h\"\n")
  file(WRITE ${root}/src/platform/window.h "#pragma once\nvoid openWindow();\n")
  file(WRITE ${root}/layers.txt "lib_platform|platform/host.cpp|\n"
             "lib_window|platform/window.cpp,platform/window.h|lib_platform\n"
             "lib_low|low/low.h,low/low.cpp|lib_platform\n"
             "lib_high|high/high.h,high/high.cpp|lib_low,lib_platform\n"
             "prog|main.cpp|lib_high,lib_low,lib_platform,lib_window\n")
endfunction()

# Fails with failed_text when a run expected to pass did not, and with
# passed_text when one expected to fail passed.
function(check_result rc expected failed_text passed_text)
  if(expected STREQUAL "pass" AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${failed_text}")
  endif()
  if(expected STREQUAL "fail" AND rc EQUAL 0)
    message(FATAL_ERROR "${passed_text}")
  endif()
endfunction()

function(expect name script expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSRC=${WORK}/${name}/src -DMANIFEST=${WORK}/${name}/layers.txt
                  -DWINDOW=lib_window -DWINDOW_USERS=prog -P ${TOOLS}/${script} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  check_result("${rc}" "${expected}" "${script} failed on the clean tree ${name}:\n${err}"
               "${script} passed the bad tree ${name}")
endfunction()

write_tree(clean)
expect(clean check_layers.cmake pass)
expect(clean check_fence.cmake pass)

write_tree(upward)
file(WRITE ${WORK}/upward/src/low/low.cpp "#include \"low/low.h\"\n#include \"high/high.h\"\nint low() { return 1; }\n")
expect(upward check_layers.cmake fail)

write_tree(unlisted)
file(WRITE ${WORK}/unlisted/src/low/extra.cpp "int extra() { return 2; }\n")
expect(unlisted check_layers.cmake fail)

write_tree(unknown_header)
file(WRITE ${WORK}/unknown_header/src/high/high.cpp "#include \"high/high.h\"\n#include \"low/missing.h\"\nint high() { return 0; }\n")
expect(unknown_header check_layers.cmake fail)

# The display and picture libraries belong to the window host, and only the
# program's main links it.
write_tree(sdl_in_platform)
file(WRITE ${WORK}/sdl_in_platform/src/platform/host.cpp "#include <SDL.h>\n")
expect(sdl_in_platform check_fence.cmake fail)
expect(sdl_in_platform check_layers.cmake fail)

write_tree(png_above_platform)
file(APPEND ${WORK}/png_above_platform/src/high/high.cpp "#include <png.h>\n")
expect(png_above_platform check_layers.cmake fail)

write_tree(window_header_above_platform)
file(APPEND ${WORK}/window_header_above_platform/src/high/high.cpp "#include \"platform/window.h\"\n")
expect(window_header_above_platform check_layers.cmake fail)

write_tree(library_links_window)
file(WRITE ${WORK}/library_links_window/layers.txt "lib_platform|platform/host.cpp|\n"
           "lib_window|platform/window.cpp,platform/window.h|lib_platform\n"
           "lib_low|low/low.h,low/low.cpp|lib_platform\n"
           "lib_high|high/high.h,high/high.cpp|lib_low,lib_platform,lib_window\n"
           "prog|main.cpp|lib_high,lib_low,lib_platform,lib_window\n")
expect(library_links_window check_layers.cmake fail)

foreach(bad_text "#include <chrono>\n" "#include <filesystem>\n" "#include <fstream>\n" "#include <ctime>\n"
                 "#include <thread>\n" "int f() { std::exit(1); }\n" "const char* g() { return std::getenv(\"X\"); }\n"
                 "long t() { return time(nullptr); }\n" "void q() { exit(0); }\n")
  string(MAKE_C_IDENTIFIER "${bad_text}" name)
  write_tree(host_${name})
  file(APPEND ${WORK}/host_${name}/src/low/low.cpp "${bad_text}")
  expect(host_${name} check_fence.cmake fail)
endforeach()
function(expect_configure name order expected)
  set(root ${WORK}/${name})
  file(REMOVE_RECURSE ${root})
  file(WRITE ${root}/src/low/low.h "#pragma once\n")
  file(WRITE ${root}/src/high/high.h "#pragma once\n")
  if(order STREQUAL "downward")
    set(libraries "kvor_library(low FILES low/low.h)\nkvor_library(high FILES high/high.h DEPENDS kvor_low)\n")
  else()
    set(libraries "kvor_library(low FILES low/low.h DEPENDS kvor_high)\nkvor_library(high FILES high/high.h DEPENDS kvor_low)\n")
  endif()
  file(WRITE ${root}/CMakeLists.txt "cmake_minimum_required(VERSION 3.20)\nproject(${name} NONE)\ninclude(${MODULE})\n${libraries}")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${root} -B ${root}/build RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  check_result("${rc}" "${expected}" "libraries linking downward failed to configure:\n${err}"
               "a link cycle configured")
endfunction()

expect_configure(downward downward pass)
expect_configure(cycle cycle fail)
file(REMOVE_RECURSE ${WORK})
