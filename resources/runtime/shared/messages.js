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
  viewNavigate: 'viewNavigate'
});
