// The app's logic, loaded by the service page next to the built-in service
// runtime.  It only records that it ran; the example has no runtime calls.
var helloExample = { loadedAt: Date.now() };
