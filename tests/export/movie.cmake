# Movies, audio mix-down, asset re-export and the batch queue.
tavrello_test(export_movie_tests
  SOURCES MovieEncoderTest.cpp AudioMixdownTest.cpp CanvasMovieWriterTest.cpp AssetExportTest.cpp CoordinatorMovieTest.cpp
  LIBS tavrello_export tavrello_export_test_support
  TIMEOUT 600
  LABELS export movie)
