# The program's resources as it loads them: the repository's resources/
# folder copied into the build, with the installed device profiles turned
# from their XML into the stored records the profile library reads. The
# program finds the folder beside itself; tests point at PX_BUILD_DIR/resources.

set(PX_BUILD_RESOURCES ${PROJECT_BINARY_DIR}/resources)
set(PX_SOURCE_RESOURCES ${PROJECT_SOURCE_DIR}/resources)

# Profile XML is data, listed from the folder; a new file is picked up when
# CMake runs again.
file(GLOB_RECURSE PX_PROFILE_XML CONFIGURE_DEPENDS
  RELATIVE "${PX_SOURCE_RESOURCES}/Console Profiles"
  "${PX_SOURCE_RESOURCES}/Console Profiles/*.VCtrl")

set(PX_PROFILE_RECORDS)
foreach(xml IN LISTS PX_PROFILE_XML)
  get_filename_component(folder "${xml}" DIRECTORY)
  # The stem keeps its dots: "PExaV4.1-Texture.VCtrl" has the stem "PExaV4.1-Texture".
  get_filename_component(stem "${xml}" NAME)
  string(REGEX REPLACE "\\.VCtrl$" "" stem "${stem}")
  set(out "${PX_BUILD_RESOURCES}/Console Profiles/${folder}/${stem}.VPBin")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${PX_BUILD_RESOURCES}/Console Profiles/${folder}"
    COMMAND profile_convert -o "${out}" "${PX_SOURCE_RESOURCES}/Console Profiles/${xml}"
    DEPENDS "${PX_SOURCE_RESOURCES}/Console Profiles/${xml}" profile_convert
    COMMENT "Converting profile ${stem}"
    VERBATIM)
  list(APPEND PX_PROFILE_RECORDS "${out}")
endforeach()

add_custom_target(px_resources ALL
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PX_SOURCE_RESOURCES} ${PX_BUILD_RESOURCES}
  DEPENDS ${PX_PROFILE_RECORDS}
  COMMENT "Assembling the program's resources"
  VERBATIM)

if(TARGET helmar)
  add_dependencies(helmar px_resources)
  add_custom_command(TARGET px_resources POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E create_symlink ${PX_BUILD_RESOURCES} $<TARGET_FILE_DIR:helmar>/resources
    VERBATIM)
endif()
