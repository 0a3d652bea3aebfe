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
