const api = {
  parseQuery: parseQuery, queryText: queryText, resolvePageUrl: resolvePageUrl, windowOf: windowOf,
  tabIndexOf: tabIndexOf, createPageStack: createPageStack, MESSAGES: MESSAGES, isSafeUrl: isSafeUrl,
  elementFactory: elementFactory, drawNavigationBar: drawNavigationBar, drawTabBar: drawTabBar,
  createOverlays: createOverlays, createFrames: createFrames, createShellApis: createShellApis,
  createMessageRoutes: createMessageRoutes, addressOf: addressOf, stackToOpen: stackToOpen,
  createPageHistory: createPageHistory, createHotSwapRelay: createHotSwapRelay
};
if (typeof module !== 'undefined' && module.exports) module.exports = api;
if (root.document && root.__qvConfig__ !== undefined) boot();
