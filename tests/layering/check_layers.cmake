# Fails when a source file under SOURCE_DIR includes a header of a higher layer or of another
# folder of its own layer, or when a file outside a ui/ folder includes a Qt header.
#   cmake -DSOURCE_DIR=<src> -P check_layers.cmake
# Layers, lowest first: a folder may include its own headers and those of any lower layer.
set(layers
  "rules"
  "pdf"
  "app;signing"
  "panels;output;preview"
  "cli;panels/ui;preview/ui;output/ui"
  "app/ui"
  "app/ui/main")

function(layer_of folder out)
  set(level 0)
  foreach(layer IN LISTS layers)
    string(REPLACE ";" "|" alternatives "${layer}")
    if(folder MATCHES "^(${alternatives})$")
      set(${out} ${level} PARENT_SCOPE)
      return()
    endif()
    math(EXPR level "${level} + 1")
  endforeach()
  set(${out} -1 PARENT_SCOPE)
endfunction()

get_filename_component(SOURCE_DIR ${SOURCE_DIR} ABSOLUTE)
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
set(faults "")
foreach(source IN LISTS sources)
  get_filename_component(folder ${source} DIRECTORY)
  layer_of("${folder}" own)
  if(own EQUAL -1)
    list(APPEND faults "${source}: folder '${folder}' has no layer")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(line MATCHES "<(Q[A-Za-z]*|Qt[A-Za-z]*/[^>]*)>" AND NOT folder MATCHES "(^|/)ui(/|$)")
      list(APPEND faults "${source}: Qt header outside ui/: ${line}")
    endif()
    if(line MATCHES "\"(.+)/[^/]+\\.h\"")
      set(target_folder ${CMAKE_MATCH_1})
      layer_of("${target_folder}" theirs)
      if(theirs EQUAL -1 OR (NOT target_folder STREQUAL folder AND theirs GREATER_EQUAL own))
        list(APPEND faults "${source}: includes from ${target_folder}: ${line}")
      endif()
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "Layering broken:\n${text}")
endif()
list(LENGTH sources count)
message(STATUS "Layering holds for ${count} files")
