# The core's sources, one list for both builds: the programs'
# (CMakeLists.txt) and the page's (web/CMakeLists.txt). Each build adds the
# parts that are its own: its platform layer, its PNG reader and the
# compressor of the PNG files it writes (png/png_deflate.h). Paths are
# absolute, so that either build may include this file.
get_filename_component(REZIROD_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)

# The texture conversion, the DDS and PNG files and the container's walks.
set(REZIROD_CORE_SOURCES
  texture/unswizzle.cpp
  texture/palette.cpp
  texture/clear_pixels.cpp
  texture/reduce.cpp
  texture/reduce_slots.cpp
  texture/reduce_histogram.cpp
  texture/reduce_nearest.cpp
  texture/reduce_boxcut.cpp
  texture/reduce_kmeans.cpp
  texture/reduce_moves.cpp
  texture/reduce_remap.cpp
  texture/reduce_dither.cpp
  texture/reduce_score.cpp
  dds/dds_maker.cpp
  dds/dds_reader.cpp
  png/png_writer.cpp
  container/messages.cpp
  container/entry_convert.cpp
  container/entry_image.cpp
  container/walk_steps.cpp
  container/extract_pipeline.cpp
  container/pipeline_memory.cpp)
# The way back: the import walk, its messages and options, and the reading
# of one image file (which needs a PNG reader).
set(REZIROD_IMPORT_SOURCES
  import/import.cpp
  import/import_pipeline.cpp
  import/import_messages.cpp
  import/import_options.cpp
  import/kept_pixels.cpp
  import/indexed_image.cpp
  import/image_file.cpp)
# The programs' platform layer, by system, and what they read through it.
set(REZIROD_POSIX_SOURCES
  platform/file_posix.cpp platform/folder_posix.cpp platform/interrupt_posix.cpp
  platform/text_posix.cpp platform/processors_posix.cpp platform/standard_streams_posix.cpp)
set(REZIROD_WIN32_SOURCES
  platform/file_win32.cpp platform/folder_win32.cpp platform/interrupt_win32.cpp
  platform/text_win32.cpp platform/processors_win32.cpp platform/standard_streams_win32.cpp)
set(REZIROD_FILE_SOURCES
  platform/staged_file.cpp
  platform/interrupt.cpp
  container/zorv.cpp)
# The PNG reader's parts that every reader shares; each build adds its
# decoder (png/png_reader_*.cpp) and its colour conversion (png_colour_*.cpp).
set(REZIROD_PNG_SOURCES
  png/png_structure.cpp
  png/zlib_stream.cpp
  png/png_colour.cpp
  png/png_indexed.cpp
  png/icc_srgb.cpp)

foreach(list CORE IMPORT POSIX WIN32 FILE PNG)
  list(TRANSFORM REZIROD_${list}_SOURCES PREPEND ${REZIROD_SOURCE_ROOT}/)
endforeach()
