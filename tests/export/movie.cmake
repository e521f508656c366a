# Movies, audio mix-down, asset re-export and the batch queue.
tavrello_test(export_movie_tests
  SOURCES ExportTestSupport.cpp MovieTestSupport.cpp MovieEncoderTest.cpp AudioMixdownTest.cpp CanvasMovieWriterTest.cpp AssetExportTest.cpp CoordinatorMovieTest.cpp
  LIBS tavrello_export
  TIMEOUT 600
  LABELS export movie)
