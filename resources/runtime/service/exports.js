const api = {
  parsePath: parsePath,
  getBySegments: getBySegments,
  setBySegments: setBySegments,
  deepEqual: deepEqual,
  diffInto: diffInto,
  computeSetData: computeSetData,
  cloneData: cloneData,
  createStorage: createStorage,
  checkRequestDomain: checkRequestDomain,
  filterHeaders: filterHeaders,
  createLimiter: createLimiter,
  withCallbacks: withCallbacks,
  normalizeProperties: normalizeProperties,
  propertyValue: propertyValue,
  observersToRun: observersToRun,
  currentPages: currentPages,
  MESSAGES: MESSAGES
};
if (typeof module !== 'undefined' && module.exports) module.exports = api;
if (root.__qvBridge__) boot();
