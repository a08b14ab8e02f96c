# mirvok_unity_builds(<directory>)
# Every program and library below <directory> (but those whose MIRVOK_SOURCE_EACH is set) compiles
# as unity builds: MIRVOK_UNITY_SIZE (thirty-two) sources to a file share one parse of Qt,
# GoogleTest, the JSON library and the project's headers and one copy of the inline code those
# emit, which costs well under half of what a source each costs (sampled: 16 sources of the core
# 62 -> 26 CPU-seconds under the sanitizers, 46 -> 18 at -O2; clang-tidy, which reads the same
# files, 122 -> 28). The sources of one target therefore keep distinct names for what they define
# at namespace scope; what several share lives in a header. Thirty-two costs less again than
# sixteen, most where sources include Qt's widgets (the whole asan tree, no compiler cache, 1,894
# -> 1,356 CPU-seconds; the window library 340 -> 158, its tests 324 -> 171; clang-tidy over the
# shipped sources 52 -> 36 files).
#
# The unity files are written here rather than by CMake's UNITY_BUILD, which includes each source
# by its absolute path: that path reaches every __FILE__, so a clone at another path missed the
# compiler cache for all of them. These include each source by its path relative to the unity
# file, which is alike in every clone.
set(MIRVOK_UNITY_SIZE 32 CACHE STRING "How many sources a unity file includes")
if(NOT MIRVOK_UNITY_SIZE MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR
    "MIRVOK_UNITY_SIZE must be a positive whole number, not '${MIRVOK_UNITY_SIZE}'")
endif()

function(mirvok_unity_builds directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(source_each ${target} MIRVOK_SOURCE_EACH)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
       AND NOT source_each)
      mirvok_unity_sources(${target})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    mirvok_unity_builds(${subdirectory})
  endforeach()
endfunction()

# Replaces the target's C++ sources, MIRVOK_UNITY_SIZE at a time in their listed order, by unity
# files. A source with compile settings of its own keeps its own object, as does one the build
# writes (Qt's resource code): a unity file would include it before it exists.
function(mirvok_unity_sources target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(unity_dir ${binary_dir}/${target}.unity)
  set(batched)
  set(kept)
  foreach(source IN LISTS sources)
    set(own_settings)
    set(generated OFF)
    if(NOT source MATCHES "^\\$<")
      # By its full path: a relative one would be taken as relative to this (the top) folder.
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
      foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS INCLUDE_DIRECTORIES COMPILE_FLAGS)
        get_property(value SOURCE ${path} DIRECTORY ${source_dir} PROPERTY ${property})
        list(APPEND own_settings ${value})
      endforeach()
      cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${path} generated)
    endif()
    if(source MATCHES "\\.cpp$" AND NOT source MATCHES "^\\$<" AND NOT own_settings
       AND NOT generated)
      list(APPEND batched ${path})
    else()
      list(APPEND kept ${source})
    endif()
  endforeach()
  list(LENGTH batched count)
  if(count LESS 2)
    return()
  endif()
  set(unity_files)
  set(index 0)
  set(start 0)
  while(start LESS count)
    set(content "")
    math(EXPR end "${start} + ${MIRVOK_UNITY_SIZE}")
    foreach(at RANGE ${start} ${count})
      if(at EQUAL end OR at EQUAL count)
        break()
      endif()
      list(GET batched ${at} source)
      file(RELATIVE_PATH relative ${unity_dir} ${source})
      string(APPEND content "#include \"${relative}\"\n")
    endforeach()
    set(unity_file ${unity_dir}/unity_${index}.cpp)
    file(CONFIGURE OUTPUT ${unity_file} CONTENT "${content}" @ONLY)
    list(APPEND unity_files ${unity_file})
    math(EXPR index "${index} + 1")
    set(start ${end})
  endwhile()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${unity_files})
endfunction()
