// Audio recording script of the app shell page. Written with the runtime; until then it does nothing.
