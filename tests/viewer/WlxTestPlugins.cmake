# Lister plug-ins the viewer tests load: one source built in three variants
# into one folder, which the tests learn as WLX_TEST_PLUGIN_DIR.
set(wlx_plugin_dir ${CMAKE_CURRENT_BINARY_DIR}/wlx)
set(wlx_plugins)

function(qm_add_wlx_test_plugin name)
  add_library(${name} MODULE plugins/WlxTestPlugin.cpp)
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".wlx" LIBRARY_OUTPUT_DIRECTORY ${wlx_plugin_dir})
  target_compile_definitions(${name} PRIVATE ${ARGN})
  set(wlx_plugins ${wlx_plugins} ${name} PARENT_SCOPE)
endfunction()

qm_add_wlx_test_plugin(wlx_full WLX_FULL)
qm_add_wlx_test_plugin(wlx_throws WLX_THROWS)
qm_add_wlx_test_plugin(wlx_minimal WLX_MINIMAL)

foreach(test WLXProc NyViewer)
  target_compile_definitions(test_viewer_${test} PRIVATE WLX_TEST_PLUGIN_DIR="${wlx_plugin_dir}")
  add_dependencies(test_viewer_${test} ${wlx_plugins})
endforeach()
