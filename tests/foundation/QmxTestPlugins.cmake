# Thumbnail plug-ins the plug-in and thumbnail tests load: one source built
# in four variants into one folder, which the tests learn as
# QMX_TEST_PLUGIN_DIR.
set(qmx_plugin_dir ${CMAKE_CURRENT_BINARY_DIR}/qmx)
set(qmx_plugins)

function(qm_add_qmx_test_plugin name)
  add_library(${name} MODULE plugins/QmxTestPlugin.cpp)
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${qmx_plugin_dir})
  target_compile_definitions(${name} PRIVATE ${ARGN})
  set(qmx_plugins ${qmx_plugins} ${name} PARENT_SCOPE)
endfunction()

qm_add_qmx_test_plugin(qmx_red QMX_IS_PLUGIN=true QMX_HAS_NAME=1 QMX_NAME="Red" QMX_GIVES_VIEW=true QMX_COLOUR=0x00ff0000u)
qm_add_qmx_test_plugin(qmx_declining QMX_IS_PLUGIN=true QMX_HAS_NAME=1 QMX_NAME="Declining" QMX_GIVES_VIEW=false QMX_COLOUR=0x0000ff00u)
qm_add_qmx_test_plugin(qmx_not_for_qm QMX_IS_PLUGIN=false QMX_HAS_NAME=1 QMX_NAME="Stranger" QMX_GIVES_VIEW=true QMX_COLOUR=0u)
qm_add_qmx_test_plugin(qmx_nameless QMX_IS_PLUGIN=true QMX_HAS_NAME=0 QMX_GIVES_VIEW=true QMX_COLOUR=0u)

foreach(test uQMPlugins uThumbnails)
  target_compile_definitions(test_foundation_${test} PRIVATE QMX_TEST_PLUGIN_DIR="${qmx_plugin_dir}")
  add_dependencies(test_foundation_${test} ${qmx_plugins})
endforeach()
