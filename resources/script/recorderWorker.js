// Worker of the audio recording script. Written with the runtime; until then it does nothing.
