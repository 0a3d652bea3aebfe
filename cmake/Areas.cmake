# Adds every direct subfolder of DIR that has a CMakeLists.txt, so a new area
# (tests, benchmarks, fuzz targets) joins the build without editing a list.
function(sf_add_area_subdirectories dir)
  file(GLOB _areas LIST_DIRECTORIES true ${dir}/*)
  foreach(area ${_areas})
    if(IS_DIRECTORY ${area} AND EXISTS ${area}/CMakeLists.txt)
      add_subdirectory(${area})
    endif()
  endforeach()
endfunction()

# The ThreadSanitizer build makes only the unit test programs (tests/unit)
# and what they need: programs, tools, benchmarks and window libraries that
# no unit test uses stay out of `all`.
function(sf_tsan_build_unit_tests_only)
  _sf_all_targets(${PROJECT_SOURCE_DIR} _all)
  foreach(t ${_all})
    get_target_property(_dir ${t} SOURCE_DIR)
    get_target_property(_type ${t} TYPE)
    if(_type STREQUAL "EXECUTABLE" AND _dir MATCHES "^${PROJECT_SOURCE_DIR}/tests/unit(/|$)")
      continue()
    endif()
    if(NOT _type STREQUAL "INTERFACE_LIBRARY")
      set_property(TARGET ${t} PROPERTY EXCLUDE_FROM_ALL TRUE)
    endif()
  endforeach()
endfunction()
