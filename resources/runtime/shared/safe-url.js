// Whether the runtime may load or follow a URL: relative URLs, http(s), blob
// URLs and data URLs of images. Schemes that run script (javascript:,
// vbscript:, data:text/html ...) are refused. Browsers skip blanks and
// control characters in a scheme, so they are dropped before it is read.
function isSafeUrl(url) {
  const text = String(url).replace(/[\u0000-\u0020\u007f-\u009f]/g, '');
  const scheme = /^([a-z][a-z0-9+.-]*):/i.exec(text);
  if (!scheme) return true;
  const name = scheme[1].toLowerCase();
  if (name === 'http' || name === 'https' || name === 'blob') return true;
  return name === 'data' && /^data:image\/[a-z0-9.+-]+[;,]/i.test(text);
}
