# Run by the build (target ondrelle_layers): the core's layers include only downwards.
# base/ is the bottom (threads, the processor's instructions) and includes nothing of the
# program; image/ (pictures, files, the document) includes base/ but never effects/ or
# anything above. Usage: cmake -DSOURCE=<src folder> -P check_layers.cmake
set(rules
  "base|image/|effects/|views/|frame/|framework/|app/"
  "image|effects/")
set(failed "")
foreach(rule ${rules})
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 folder)
  list(REMOVE_AT parts 0)
  file(GLOB_RECURSE files ${SOURCE}/${folder}/*.h ${SOURCE}/${folder}/*.cpp)
  foreach(f ${files})
    file(STRINGS ${f} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
      foreach(above ${parts})
        if(line MATCHES "\"${above}")
          file(RELATIVE_PATH name ${SOURCE} ${f})
          string(APPEND failed "\n  ${name}: ${line}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()
if(failed)
  message(FATAL_ERROR "a layer includes one above it (see docs/architecture.md):${failed}")
endif()
