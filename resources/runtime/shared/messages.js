// The name (sdkName) of every message between the frames; docs/runtime.md
// lists the same names.
const MESSAGES = Object.freeze({
  // service -> shell
  serviceComplete: 'APP_SERVICE_COMPLETE',
  setData: 'setData', // and shell -> view
  viewCall: 'viewCall', // and shell -> view
  invokeApi: 'invokeApi',
  // shell -> service
  appLaunch: 'appLaunch',
  systemInfo: 'systemInfo',
  pageStack: 'pageStack',
  pageCreate: 'pageCreate',
  pageShow: 'pageShow',
  pageHide: 'pageHide',
  pageReady: 'pageReady',
  pageUnload: 'pageUnload',
  viewEvent: 'viewEvent', // and view -> shell
  apiResult: 'apiResult',
  // view -> shell, passed on to the service with the view's id
  componentCreate: 'componentCreate',
  componentProps: 'componentProps',
  componentReady: 'componentReady',
  componentDetach: 'componentDetach',
  viewCallResult: 'viewCallResult',
  viewPageScroll: 'viewPageScroll',
  viewReachBottom: 'viewReachBottom',
  viewPullDownRefresh: 'viewPullDownRefresh',
  // view -> shell
  viewReady: 'viewReady',
  viewRendered: 'viewRendered',
  viewNavigate: 'viewNavigate',
  // shell -> service and shell -> view: one end each of the view's direct channel
  viewChannel: 'viewChannel',
  // serve --watch: shell -> service and view, and their answers; shell ->
  // service for a page that reloads in a new frame of its own, and for the
  // pages' data before the tab reloads, with the service's answer
  hotSwap: 'hotSwap',
  hotSwapResult: 'hotSwapResult',
  pageReload: 'pageReload',
  keepPages: 'keepPages',
  pagesKept: 'pagesKept'
});

// What travels on a view's direct channel (see shared/direct-channel.js)
// instead of through the shell: the service's messages for the view, and
// the view's for the service, which the shell would pass on with the
// view's id.
const SERVICE_TO_VIEW = Object.freeze([MESSAGES.setData, MESSAGES.viewCall]);
const VIEW_TO_SERVICE = Object.freeze([MESSAGES.viewEvent, MESSAGES.componentCreate, MESSAGES.componentProps,
  MESSAGES.componentReady, MESSAGES.componentDetach, MESSAGES.viewCallResult, MESSAGES.viewPageScroll,
  MESSAGES.viewReachBottom, MESSAGES.viewPullDownRefresh]);
