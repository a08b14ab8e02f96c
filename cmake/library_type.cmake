# The type of the project's own libraries, given as `add_library(<name> ${MIRVOK_LIBRARY_TYPE} ...)`.
# STATIC for the shipped programs. The sanitizer presets set SHARED: there dozens of test programs
# would each link a copy of the whole core, hundreds of MB apiece, and every copy costs a link.
# A library built this way must hold every object it links from a static library of the project
# alone (or that library must be of this type too): a second copy of a visible global in another
# module is an ODR violation to AddressSanitizer.
set(MIRVOK_LIBRARY_TYPE STATIC CACHE STRING "Type of the project's own libraries (STATIC or SHARED)")
set_property(CACHE MIRVOK_LIBRARY_TYPE PROPERTY STRINGS STATIC SHARED)
if(NOT MIRVOK_LIBRARY_TYPE MATCHES "^(STATIC|SHARED)$")
  message(FATAL_ERROR "MIRVOK_LIBRARY_TYPE is STATIC or SHARED, not '${MIRVOK_LIBRARY_TYPE}'")
endif()

# mirvok_drop_export_defines(<directory>)
# No source reads the <target>_EXPORTS macro CMake defines for a shared library's objects; without
# it a library's objects compile alike as static or shared, so one compiler cache serves both.
# Covers every shared library of the directory and of the directories below it.
function(mirvok_drop_export_defines directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      set_target_properties(${target} PROPERTIES DEFINE_SYMBOL "")
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    mirvok_drop_export_defines(${subdirectory})
  endforeach()
endfunction()
