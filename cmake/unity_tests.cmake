# mirvok_unity_tests(<directory>)
# The programs and libraries of every tests folder below <directory>, and the fakes of testing/
# (not its stub libraries, a source each), compile as unity builds: eight sources to a file share
# one parse of GoogleTest, Qt and the project's headers and one copy of the inline code those
# emit, which roughly halves what the test programs cost to build. Their sources therefore keep
# distinct names for what they define at namespace scope; what several share lives in the
# folder's support header. The shipped libraries keep one object per source.
function(mirvok_unity_tests directory)
  if(directory MATCHES "/tests(/|$)|/testing$")
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$")
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
      endif()
    endforeach()
  endif()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    mirvok_unity_tests(${subdirectory})
  endforeach()
endfunction()
