// Page URLs: "/pages/detail/detail?id=3", or relative to the current page.

function parseQuery(text) {
  const query = {};
  for (const pair of String(text || '').split('&')) {
    if (pair === '') continue;
    const eq = pair.indexOf('=');
    const name = eq < 0 ? pair : pair.slice(0, eq);
    const value = eq < 0 ? '' : pair.slice(eq + 1);
    try {
      query[decodeURIComponent(name.replace(/\+/g, ' '))] = decodeURIComponent(value.replace(/\+/g, ' '));
    } catch (e) {
      query[name] = value;
    }
  }
  return query;
}

function resolvePageUrl(url, fromPath) {
  const text = String(url || '');
  const q = text.indexOf('?');
  let path = q < 0 ? text : text.slice(0, q);
  const query = parseQuery(q < 0 ? '' : text.slice(q + 1));
  const parts = path.startsWith('/') ? [] : String(fromPath || '').split('/').slice(0, -1);
  for (const part of path.split('/')) {
    if (part === '..') parts.pop();
    else if (part !== '.' && part !== '') parts.push(part);
  }
  path = parts.join('/').replace(/\.(qvml|html)$/, '');
  return { path: path, query: query };
}

/**
 * A page's window settings: the app's, completed by the page's own, which
 * the configuration files under the page's path from the root ("/pages/x/x",
 * the key the view page looks its settings up by).
 * @param {object} config the app's configuration
 * @param {string} path the page, "pages/x/x"
 */
function windowOf(config, path) {
  const win = (config && config.window) || {};
  const own = (win.pages && win.pages['/' + path]) || {};
  return Object.assign({}, win, own);
}

function tabIndexOf(config, path) {
  const list = (config && config.tabBar && Array.isArray(config.tabBar.list)) ? config.tabBar.list : [];
  return list.findIndex(function (item) { return item && item.pagePath === path; });
}

// "?a=1&b=2" for a page's query, "" for none.
function queryText(query) {
  const pairs = Object.keys(query || {}).map(function (name) {
    return encodeURIComponent(name) + '=' + encodeURIComponent(String(query[name]));
  });
  return pairs.length ? '?' + pairs.join('&') : '';
}
