# Movies, audio mix-down, asset re-export and the batch queue.
tavrello_test(export_movie_tests
  SOURCES MovieEncoderTest.cpp AudioMixdownTest.cpp CanvasMovieWriterTest.cpp AssetExportTest.cpp CoordinatorMovieTest.cpp
  LIBS tavrello_export tavrello_export_test_support
  TIMEOUT 600
  LABELS export movie)

# The decoded copy of an audio file that playback, the lanes and the mix share.
tavrello_test(export_decoded_audio_tests SOURCES DecodedAudioTest.cpp LIBS tavrello_export tavrello_export_test_support
  TIMEOUT 120 LABELS export)
