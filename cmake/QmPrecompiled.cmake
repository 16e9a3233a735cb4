# Precompiled headers: the Qt and standard headers nearly every unit reads
# are parsed once per build instead of once per source. The libraries and
# harnesses built on qm_platform share its precompiled header, the tests of
# a folder share one of Qt and GoogleTest: a header is reused only where
# the compiler takes it as made with the same flags.
# Measured on a clean build: clang builds the tree faster with them, GCC
# about twice as slowly (its headers are large and read whole by every unit).
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(QM_PCH_DEFAULT ON)
else()
  set(QM_PCH_DEFAULT OFF)
endif()
option(QM_PRECOMPILED_HEADERS "Precompile the Qt, standard and GoogleTest headers" ${QM_PCH_DEFAULT})

# ccache caches compiles that use a precompiled header only when told that
# the header's defines and time stamps may be trusted (it was just made);
# GCC must also name the header in its preprocessed output.
if(QM_PRECOMPILED_HEADERS)
  # GLib's flags bring -pthread to the libraries above qm_platform; GCC uses
  # a precompiled header only where it means the same, so every unit gets it.
  add_compile_options(-pthread)
endif()
if(QM_PRECOMPILED_HEADERS AND CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CCACHE_PROGRAM})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-fpch-preprocess)
  endif()
endif()

set(QM_PCH_CORE_HEADERS
  <algorithm> <array> <functional> <memory> <optional> <stdexcept> <vector>
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject>
  <QPointer> <QString> <QStringList> <QtGlobal>)
set(QM_PCH_HEADERS ${QM_PCH_CORE_HEADERS} <QApplication> <QImage> <QPainter> <QWidget>)

# qm_platform, and a target whose qm_ libraries are only qm_platform and
# the targets built on Qt Core alone (named *_core or *_engine), make a
# header of the Core headers of their own; qm_foundation makes the shared
# header and every target built on it reuses it. A target beside it (the
# viewer engine) lacks some of its Qt module defines, which GCC refuses in a
# precompiled header, and makes its own.
function(qm_use_library_pch target dependencies)
  if(NOT QM_PRECOMPILED_HEADERS)
    return()
  endif()
  list(FILTER dependencies INCLUDE REGEX "^qm_")
  set(above_core ${dependencies})
  list(FILTER above_core EXCLUDE REGEX "^qm_platform$|_core$|_engine$")
  if(target STREQUAL "qm_platform" OR (dependencies AND NOT above_core))
    target_precompile_headers(${target} PRIVATE ${QM_PCH_CORE_HEADERS})
  elseif(dependencies AND NOT target STREQUAL "qm_foundation")
    target_precompile_headers(${target} REUSE_FROM qm_foundation)
  else()
    target_precompile_headers(${target} PRIVATE ${QM_PCH_HEADERS})
  endif()
endfunction()

# The first test of a folder makes the folder's header, the others reuse it:
# Qt defines QT_TESTCASE_BUILDDIR per folder, and clang refuses a header made
# with another value. Not QtTest: its headers read that define, so GCC would
# refuse the header as well.
function(qm_use_test_pch target anchor)
  if(NOT QM_PRECOMPILED_HEADERS)
    return()
  endif()
  if(anchor)
    target_precompile_headers(${target} REUSE_FROM ${anchor})
  else()
    target_precompile_headers(${target} PRIVATE ${QM_PCH_HEADERS} <gtest/gtest.h>)
  endif()
endfunction()
