// createSelectorQuery() of the qv API and of a component: the requests are
// gathered, then sent to the view as one call. viewId may be a function,
// asked when the query runs.
function createSelectorQuery(callView, viewId, componentId) {
  const requests = [];
  const callbacks = [];
  const query = {
    select: function (selector) { return nodes(selector, false); },
    selectAll: function (selector) { return nodes(selector, true); },
    selectViewport: function () { return nodes(null, false, true); },
    exec: function (callback) {
      callView(typeof viewId === 'function' ? viewId() : viewId, 'selectorQuery',
        { componentId: componentId, requests: requests }).then(function (results) {
        results.forEach(function (result, i) { if (typeof callbacks[i] === 'function') callbacks[i](result); });
        if (typeof callback === 'function') callback(results);
      }, function (error) {
        console.error('[qv service] ' + error.message);
      });
      return query;
    }
  };
  function nodes(selector, all, viewport) {
    const add = function (fields, callback) {
      requests.push({ selector: selector, all: all, viewport: Boolean(viewport), fields: fields });
      callbacks.push(callback);
      return query;
    };
    return {
      boundingClientRect: function (callback) { return add('rect', callback); },
      scrollOffset: function (callback) { return add('scroll', callback); }
    };
  }
  return query;
}
