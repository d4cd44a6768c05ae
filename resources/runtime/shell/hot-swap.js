// serve --watch's edits in place: the shell passes a new build's hotSwap
// to the service frame and every open view and gathers their answers.  The
// service may name pages that cannot take the change in place: each is
// reloaded in a new frame of its own, with its query and data, and the
// other pages keep everything.  A change that no page can take hands the
// pages' data to done, for the tab to reload with; keep asks the service
// for that data before any other reload of the tab.

/**
 * @param {object} frames the shell's frames (toService, toView, viewIds)
 * @param {function(number)} reloadPage reloads the open page of a view id
 * @returns {{start: function(object, function(boolean, object=)), answer: function(boolean, *=, *=),
 *   keep: function(function(object=)), kept: function(*)}}
 */
function createHotSwapRelay(frames, reloadPage) {
  let waiting = null; // { left, ok, reload, kept, done } of the swap in progress
  let keeping = []; // what waits for the service's pagesKept

  function finish() {
    const swap = waiting;
    waiting = null;
    if (swap.ok) swap.reload.forEach(reloadPage);
    swap.done(swap.ok, swap.ok ? undefined : swap.kept);
  }

  return {
    // change: {build, templates, scripts, frame}; done(ok, kept) once every frame
    // has answered, ok false when one could not take the change, kept then
    // the service's data of the open pages by view id, if it sent them.  A
    // new swap before the last one finished counts the last one as failed.
    start: function (change, done) {
      if (waiting) {
        waiting.ok = false;
        finish();
      }
      const message = {
        sdkName: MESSAGES.hotSwap, build: change.build, templates: change.templates === true,
        scripts: Array.isArray(change.scripts) ? change.scripts.slice() : []
      };
      // The new page frame, when it came with the news, for the views.
      if (change.frame && typeof change.frame === 'object') message.frame = change.frame;
      const views = frames.viewIds();
      waiting = { left: views.length + 1, ok: true, reload: [], kept: undefined, done: done };
      frames.toService(message);
      views.forEach(function (id) { frames.toView(id, message); });
    },
    // reload: the service's list of view ids to reload; only open views
    // are reloaded, each once.  kept: the service's data of the pages.
    answer: function (ok, reload, kept) {
      if (!waiting) return;
      waiting.ok = waiting.ok && ok;
      if (kept && typeof kept === 'object' && !Array.isArray(kept)) waiting.kept = kept;
      if (Array.isArray(reload)) {
        const open = frames.viewIds();
        for (const id of reload) {
          if (open.indexOf(id) >= 0 && waiting.reload.indexOf(id) < 0) waiting.reload.push(id);
        }
      }
      if (--waiting.left === 0) finish();
    },
    // done(kept): the service's data of the open pages by view id, if it
    // sends an object.
    keep: function (done) {
      keeping.push(done);
      if (keeping.length === 1) frames.toService({ sdkName: MESSAGES.keepPages });
    },
    kept: function (kept) {
      const waiters = keeping;
      keeping = [];
      const valid = kept && typeof kept === 'object' && !Array.isArray(kept) ? kept : undefined;
      waiters.forEach(function (done) { done(valid); });
    }
  };
}
