// The reset of every view: resources/css/base.css, inlined when the runtime
// is assembled.
const BASE_CSS = @QVAPKG_BASE_CSS@;
