// serve --watch's edits in place: the shell passes a new build's hotSwap
// to the service frame and every open view and gathers their answers.

/**
 * @param {object} frames the shell's frames (toService, toView, viewIds)
 * @returns {{start: function(object, function(boolean)), answer: function(boolean)}}
 */
function createHotSwapRelay(frames) {
  let waiting = null; // { left, ok, done } of the swap in progress

  function finish() {
    const done = waiting.done;
    const ok = waiting.ok;
    waiting = null;
    done(ok);
  }

  return {
    // change: {build, templates, scripts, frame}; done(ok) once every frame has
    // answered, false when one could not take the change.  A new swap
    // before the last one finished counts the last one as failed.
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
      waiting = { left: views.length + 1, ok: true, done: done };
      frames.toService(message);
      views.forEach(function (id) { frames.toView(id, message); });
    },
    answer: function (ok) {
      if (!waiting) return;
      waiting.ok = waiting.ok && ok;
      if (--waiting.left === 0) finish();
    }
  };
}
