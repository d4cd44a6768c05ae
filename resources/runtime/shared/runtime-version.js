// The library's runtime version: kRuntimeVersion of src/pages/page_constants.h,
// filled in when the runtime is assembled.
const RUNTIME_VERSION = '@QVAPKG_RUNTIME_VERSION@';
