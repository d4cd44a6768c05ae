// Routing: what the shell does with each message from the service frame
// and from a view frame.
//
// shell: frames, apis, entryById(id), navigate(openType, url, delta, fromPath),
// launchMessage(), runSafely(fn), hotSwapResult(ok, reload, kept) (a
// frame's answer to a hotSwap; only the service names pages to reload and
// hands over their data), pagesKept(kept) (the service's answer to
// keepPages).

const viewOpenTypes = { navigate: 'navigateTo', redirect: 'redirectTo', switchTab: 'switchTab', reLaunch: 'reLaunch', navigateBack: 'navigateBack' };

function createMessageRoutes(shell) {
  const frames = shell.frames;
  return {
    fromService: function (message) {
      switch (message.sdkName) {
        case MESSAGES.serviceComplete:
          frames.serviceReady(shell.launchMessage());
          break;
        case MESSAGES.setData:
          if (shell.entryById(message.viewId)) {
            frames.toView(message.viewId, { sdkName: MESSAGES.setData, patch: message.patch, reset: message.reset, componentId: message.componentId });
          }
          break;
        case MESSAGES.viewCall:
          if (shell.entryById(message.viewId)) {
            frames.toView(message.viewId, { sdkName: MESSAGES.viewCall, callbackId: message.callbackId, call: message.call, args: message.args });
          }
          break;
        case MESSAGES.invokeApi:
          callApi(shell.apis, message, frames.toService);
          break;
        case MESSAGES.hotSwapResult:
          shell.hotSwapResult(message.ok === true, message.reload, message.kept);
          break;
        case MESSAGES.pagesKept:
          shell.pagesKept(message.kept);
          break;
      }
    },
    fromView: function (entry, message) {
      switch (message.sdkName) {
        case MESSAGES.viewReady:
          frames.viewReady(entry.id);
          break;
        case MESSAGES.viewRendered:
          frames.toService({ sdkName: MESSAGES.pageReady, viewId: entry.id });
          break;
        case MESSAGES.viewEvent:
          frames.toService({ sdkName: MESSAGES.viewEvent, viewId: entry.id, componentId: message.componentId, handler: message.handler, event: message.event });
          break;
        case MESSAGES.hotSwapResult:
          shell.hotSwapResult(message.ok === true);
          break;
        case MESSAGES.viewNavigate:
          shell.runSafely(function () {
            shell.navigate(viewOpenTypes[message.openType] || 'navigateTo', message.url, message.delta, entry.path);
          });
          break;
        default:
          // Components and page events belong to the view's page: the
          // service hears of them with the view's id (a view sends them
          // here only until it has its direct channel).
          if (VIEW_TO_SERVICE.indexOf(message.sdkName) >= 0) {
            frames.toService(Object.assign({}, message, { viewId: entry.id }));
          }
      }
    }
  };
}
