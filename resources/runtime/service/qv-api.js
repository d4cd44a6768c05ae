// The qv API of the app's scripts: navigation and interface calls carried
// out by the shell, storage, system and user information, requests, and
// the calls into the page on screen.

// deps: invokeShell(apiName, args), callView(viewId, name, args),
// currentViewId(), and systemInfo() (what the shell last said).
function createQvApi(root, config, deps) {
  const settings = (config.projectConfig && config.projectConfig.Setting) || {};
  const network = (config.projectConfig && config.projectConfig.Network) || {};
  const callView = deps.callView;
  const currentViewId = deps.currentViewId;

  function shellApi(apiName, pick) {
    return withCallbacks(function (opts) {
      return deps.invokeShell(apiName, pick(opts));
    });
  }

  const storage = createStorage(root.localStorage, 'qv:' + (config.appid || 'app') + ':',
      (Number(settings.MaxLocalstorageSize) || 10) * 1024 * 1024);

  function getSystemInfoSync() {
    return Object.assign({
      platform: 'browser', language: root.navigator ? root.navigator.language : '', version: RUNTIME_VERSION,
      appid: config.appid, appname: config.appname
    }, deps.systemInfo());
  }

  const httpSetting = (config.appserviceConfig && config.appserviceConfig.HTTPSetting) || {};
  const limitRequests = createLimiter(Math.max(1, Number(settings.MaxRequestConcurrent) || 5));

  function request(opts) {
    const refusal = checkRequestDomain(opts.url, network.RequestDomain, root.location.href);
    if (refusal) return Promise.reject(new Error(refusal));
    return limitRequests(function () { return fetchRequest(opts); });
  }

  function fetchRequest(opts) {
    const method = String(opts.method || 'GET').toUpperCase();
    const url = new URL(opts.url, root.location.href);
    const headers = filterHeaders(opts.header, httpSetting);
    let body;
    if (opts.data !== undefined) {
      if (method === 'GET' || method === 'HEAD') {
        if (isPlainObject(opts.data)) {
          Object.keys(opts.data).forEach(function (k) { url.searchParams.set(k, opts.data[k]); });
        }
      } else if (typeof opts.data === 'string') {
        body = opts.data;
      } else {
        body = JSON.stringify(opts.data);
        if (!Object.keys(headers).some(function (h) { return h.toLowerCase() === 'content-type'; })) {
          headers['Content-Type'] = 'application/json';
        }
      }
    }
    const timeout = Number(httpSetting.RequestMaxTimeoutMS) || 60000;
    const controller = new AbortController();
    const timer = setTimeout(function () { controller.abort(); }, timeout);
    return fetch(url.href, { method: method, headers: headers, body: body, signal: controller.signal })
      .then(function (response) {
        return response.text().then(function (text) {
          let data = text;
          if ((opts.dataType || 'json') === 'json') {
            try { data = JSON.parse(text); } catch (e) { data = text; }
          }
          const header = {};
          response.headers.forEach(function (v, k) { header[k] = v; });
          return { statusCode: response.status, data: data, header: header };
        });
      }, function (error) {
        throw new Error('request failed: ' + (error.name === 'AbortError' ? 'timed out after ' + timeout + ' ms' : error.message));
      })
      .finally(function () { clearTimeout(timer); });
  }

  function syncAsAsync(fn) {
    return withCallbacks(function (opts) { return fn(opts); });
  }

  const urlOnly = function (o) { return { url: o.url }; };

  return {
    navigateTo: shellApi('navigateTo', urlOnly),
    redirectTo: shellApi('redirectTo', urlOnly),
    switchTab: shellApi('switchTab', urlOnly),
    reLaunch: shellApi('reLaunch', urlOnly),
    navigateBack: shellApi('navigateBack', function (o) { return { delta: o.delta || 1 }; }),
    showToast: shellApi('showToast', function (o) {
      return { title: o.title || '', icon: o.icon || 'success', duration: o.duration || 1500 };
    }),
    hideToast: shellApi('hideToast', function () { return {}; }),
    showLoading: shellApi('showLoading', function (o) { return { title: o.title || '' }; }),
    hideLoading: shellApi('hideLoading', function () { return {}; }),
    showModal: shellApi('showModal', function (o) {
      return {
        title: o.title || '', content: o.content || '', showCancel: o.showCancel !== false,
        confirmText: o.confirmText || 'OK', cancelText: o.cancelText || 'Cancel'
      };
    }),
    showActionSheet: shellApi('showActionSheet', function (o) { return { itemList: o.itemList || [] }; }),
    setNavigationBarTitle: shellApi('setNavigationBarTitle', function (o) { return { title: o.title || '' }; }),
    startRecord: shellApi('startRecord', function () { return {}; }),
    stopRecord: shellApi('stopRecord', function () { return {}; }),

    setStorageSync: function (key, value) { storage.set(key, value); },
    getStorageSync: function (key) { return storage.get(key); },
    removeStorageSync: function (key) { storage.remove(key); },
    clearStorageSync: function () { storage.clear(); },
    getStorageInfoSync: function () { return storage.info(); },
    setStorage: syncAsAsync(function (o) { storage.set(o.key, o.data); }),
    getStorage: syncAsAsync(function (o) {
      if (!storage.has(o.key)) throw new Error('getStorage: no value stored under "' + o.key + '"');
      return { data: storage.get(o.key) };
    }),
    removeStorage: syncAsAsync(function (o) { storage.remove(o.key); }),
    clearStorage: syncAsAsync(function () { storage.clear(); }),
    getStorageInfo: syncAsAsync(function () { return storage.info(); }),

    getSystemInfoSync: getSystemInfoSync,
    getSystemInfo: syncAsAsync(getSystemInfoSync),
    getUserInfo: syncAsAsync(function () {
      if (!config.isTourist) throw new Error('getUserInfo: no user profile is available outside the guest mode');
      const u = config.userInfo || {};
      return {
        userInfo: { nickName: u.nickName, avatarUrl: u.headUrl, gender: u.gender, city: u.city, province: u.province }
      };
    }),
    request: withCallbacks(request),

    pageScrollTo: withCallbacks(function (o) {
      return callView(currentViewId(), 'pageScrollTo', { scrollTop: Number(o.scrollTop) || 0, duration: o.duration });
    }),
    startPullDownRefresh: withCallbacks(function () { return callView(currentViewId(), 'startPullDownRefresh'); }),
    stopPullDownRefresh: withCallbacks(function () { return callView(currentViewId(), 'stopPullDownRefresh'); }),
    createSelectorQuery: function () { return createSelectorQuery(callView, currentViewId, 0); },
    nextTick: function (callback) { Promise.resolve().then(callback); }
  };
}
