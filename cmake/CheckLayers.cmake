# The layers' rule, checked at every build: a file includes only from its own layer and the
# layers below it. Run as `cmake -DSOURCE_DIR=... -P CheckLayers.cmake`; any include outside
# what its folder may use fails the build, naming the file and the line.
#
#   src/winapi            nothing of the project's
#   src/forms             forms, winapi
#   src/browser           browser, forms, winapi
#   src/app               app, forms, browser, winapi
#   src/backends/common   backends/common, forms, winapi
#   src/backends/NAME     backends/NAME, backends/common, forms, browser, winapi, and never
#                         forms/Application.h (a backend reaches the framework through Peers.h)
set(rules
  "winapi|winapi/"
  "forms|forms/,winapi/"
  "browser|browser/,forms/,winapi/"
  "app|app/,forms/,browser/,winapi/"
  "backends/common|backends/common/,forms/,winapi/")
foreach(backend gtk win32 headless)
  list(APPEND rules "backends/${backend}|backends/${backend}/,backends/common/,forms/,browser/,winapi/")
endforeach()

set(failures "")
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 layer)
  list(GET parts 1 allowed)
  string(REPLACE "," ";" allowed "${allowed}")
  file(GLOB_RECURSE files "${SOURCE_DIR}/src/${layer}/*.cpp" "${SOURCE_DIR}/src/${layer}/*.h")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^#include \"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
      # Headers generated into the build tree (the Wayland protocols') have no folder.
      if(NOT header MATCHES "/")
        continue()
      endif()
      set(ok FALSE)
      foreach(prefix IN LISTS allowed)
        string(FIND "${header}" "${prefix}" at)
        if(at EQUAL 0)
          set(ok TRUE)
        endif()
      endforeach()
      if(layer MATCHES "^backends/" AND header STREQUAL "forms/Application.h")
        set(ok FALSE)
      endif()
      if(NOT ok)
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
        string(APPEND failures "  ${shown}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "Includes that cross the layers (see cmake/CheckLayers.cmake):\n${failures}")
endif()
