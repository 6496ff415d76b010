cmake_policy(SET CMP0007 NEW)
# Fails when a file outside src/platform (and the programs' own mains and the
# host adapters of the tools around the program) includes a host header or
# calls into the host directly.
file(GLOB_RECURSE files ${SRC}/*.cpp ${SRC}/*.h)
set(host_headers "SDL|unistd|termios|fcntl|pthread|sys/|dirent|poll|signal|csignal|png|pty|getopt|errno\\.h|dlfcn|windows|chrono|thread|filesystem|fstream|ctime|time\\.h|stdlib\\.h|stdio\\.h")
set(host_calls "std::(exit|quick_exit|_Exit|getenv|system|time|this_thread|chrono|filesystem)|(^|[^a-zA-Z0-9_:.>])(exit|getenv|setenv|system|popen|fopen|freopen|remove|rename|tmpfile|time)[ \t]*\\(")
set(bad "")
foreach(f ${files})
  if(f MATCHES "/src/platform/" OR f MATCHES "/src/sim/main_station\\.cpp$"
     OR f MATCHES "/src/(export|report|gateway)/(main|host)_[a-z_]+\\.cpp$")
    continue()
  endif()
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*<(${host_headers})")
  if(lines)
    list(APPEND bad "${f}: ${lines}")
  endif()
  # Comments are skipped: only text before any slash is looked at.
  file(STRINGS ${f} lines REGEX "^[^/]*(${host_calls})")
  foreach(line ${lines})
    string(STRIP "${line}" line)
    list(APPEND bad "${f}: ${line}")
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n" text)
  message(FATAL_ERROR "host access outside src/platform:\n${text}")
endif()
