# Fails when a source of a layer includes a file of a layer above it, however
# the include is spelled. The include roots keep a layer from finding upper
# headers by name; a quoted include is searched in the source's own directory
# first, though, and a path with ".." or an absolute path reaches any file.
# So every #include of every source under SOURCE_DIR/src is resolved here as
# the compiler would resolve it (the source's own directory, then the source
# tree's root, which the layers' include roots link into), links followed,
# and the directory it lands in must be of the source's layer or below.
#
#   cmake -DSOURCE_DIR=<tree> [-DSTAMP=<file>] -P check_layer_includes.cmake
#
# STAMP, when given, is written after a clean check (the build's output).

# The layers from the bottom up. parts sits above symbols: the parts-database
# step reads the symbol configuration, and no symbol step needs a parts step.
set(ORB_LAYERS platform runtime library symbols parts module)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layer_includes: SOURCE_DIR is not set")
endif()
file(REAL_PATH "${SOURCE_DIR}/src" src_root)

# The layer index of a resolved file; -1 when it is not in a layer's directory.
function(layer_of file out)
  set(index -1)
  file(RELATIVE_PATH relative "${src_root}" "${file}")
  if(NOT relative MATCHES "^\\.\\./" AND NOT IS_ABSOLUTE "${relative}")
    string(REGEX MATCH "^[^/]+" top "${relative}")
    list(FIND ORB_LAYERS "${top}" index)
  endif()
  set(${out} ${index} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources LIST_DIRECTORIES false
  "${src_root}/*.h" "${src_root}/*.hpp" "${src_root}/*.cpp" "${src_root}/*.inc")
set(problems "")
foreach(source ${sources})
  layer_of("${source}" own)
  if(own LESS 0)
    continue()
  endif()
  list(GET ORB_LAYERS ${own} own_name)
  get_filename_component(source_dir "${source}" DIRECTORY)
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line ${lines})
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]+)[\">]")
      continue()
    endif()
    set(kind "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    if(kind STREQUAL "<")
      set(line_shown "<${name}>")
    else()
      set(line_shown "\"${name}\"")
    endif()
    # A quoted include is looked for next to the source first; both kinds
    # then in the include roots, which hold links into the source root.
    set(candidates "")
    if(IS_ABSOLUTE "${name}")
      list(APPEND candidates "${name}")
    else()
      if(kind STREQUAL "\"")
        list(APPEND candidates "${source_dir}/${name}")
      endif()
      list(APPEND candidates "${src_root}/${name}")
    endif()
    foreach(candidate ${candidates})
      if(EXISTS "${candidate}" AND NOT IS_DIRECTORY "${candidate}")
        file(REAL_PATH "${candidate}" resolved)
        layer_of("${resolved}" target)
        file(RELATIVE_PATH shown "${src_root}" "${source}")
        if(target LESS 0)
          file(RELATIVE_PATH inside "${src_root}" "${resolved}")
          if(inside MATCHES "^\\.\\./" OR IS_ABSOLUTE "${inside}")
            # Outside the source tree: a system header is not a layer's
            # business, but a file of this project outside src/ is.
            file(REAL_PATH "${SOURCE_DIR}" tree)
            file(RELATIVE_PATH in_tree "${tree}" "${resolved}")
            if(NOT in_tree MATCHES "^\\.\\./" AND NOT IS_ABSOLUTE "${in_tree}")
              string(APPEND problems "  src/${shown}: #include ${line_shown} reaches ${in_tree}, outside the layers\n")
            endif()
          else()
            string(APPEND problems "  src/${shown}: #include ${line_shown} reaches src/${inside}, in no layer\n")
          endif()
        elseif(target GREATER own)
          list(GET ORB_LAYERS ${target} target_name)
          file(RELATIVE_PATH inside "${src_root}" "${resolved}")
          string(APPEND problems
            "  src/${shown}: #include ${line_shown} reaches src/${inside}: layer ${own_name} includes ${target_name}, a layer above it\n")
        endif()
        break()
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Includes that run upwards through the layers (${ORB_LAYERS}, bottom first):\n${problems}")
endif()
if(STAMP)
  file(WRITE "${STAMP}" "layers checked\n")
endif()
