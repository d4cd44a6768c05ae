// Service-side runtime, loaded before the app's /app-service.js. Written with the runtime; until then it does nothing.
