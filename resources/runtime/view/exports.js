const api = {
  tokenize: tokenize,
  parseExpression: parseExpression,
  evaluate: evaluate,
  evaluateSource: evaluateSource,
  bindingValue: bindingValue,
  applyPatch: applyPatch,
  rpxToPx: rpxToPx,
  convertRpx: convertRpx,
  render: render,
  patchChildren: patchChildren,
  rememberTyped: rememberTyped,
  pairTemplateNodes: pairTemplateNodes,
  carryRenderedNodes: carryRenderedNodes,
  resolveAgainstPage: resolveAgainstPage,
  isSafeUrl: isSafeUrl,
  MESSAGES: MESSAGES,
  collectHandlers: collectHandlers,
  pickerColumns: pickerColumns,
  pickerValue: pickerValue,
  sliderValue: sliderValue,
  sliderKeyValue: sliderKeyValue,
  pickerKeyRow: pickerKeyRow,
  sanitizeRichNodes: sanitizeRichNodes,
  isSafeImageUrl: isSafeImageUrl,
  BASE_CSS: BASE_CSS
};
if (typeof module !== 'undefined' && module.exports) module.exports = api;
if (root.document && root.addEventListener) boot();
