// The tab's address and history follow the page stack. The address names the
// page on top ("/#/pages/detail/detail?id=3"); each history entry keeps the
// whole stack with its queries, so that a reload reopens it, and the
// browser's Back button goes back a page as navigateBack does.

/**
 * The address of a page: "#/pages/detail/detail?id=3".
 * @param {{path: string, query: object}} page
 */
function addressOf(page) {
  return '#/' + page.path + queryText(page.query);
}

/**
 * The page an address names, or null when it names none: {path, query}.
 * @param {string} hash the address's fragment, "#/pages/x/x?a=1"
 */
function pageOfAddress(hash) {
  const text = String(hash || '');
  if (!text.startsWith('#/') || text.length === 2) return null;
  return resolvePageUrl(text.slice(1), '');
}

function sameStack(a, b) {
  return a.length === b.length && a.every(function (page, i) {
    return page.path === b[i].path && queryText(page.query) === queryText(b[i].query);
  });
}

/**
 * The pages to open when the shell starts: the stack that the history entry
 * kept, if the address still names its top page; else the page the address
 * names; else none (the app's first page). `unknown` is an address that
 * names no page of the app.
 * @param {{hash: string, state: *, isPage: function(string): boolean}} start
 * @returns {{stack: Array<{path: string, query: object}>, unknown: string|null}}
 */
function stackToOpen(start) {
  const named = pageOfAddress(start.hash);
  if (!named) return { stack: [], unknown: null };
  if (!start.isPage(named.path)) return { stack: [], unknown: named.path };
  const kept = start.state && Array.isArray(start.state.qvStack) ? start.state.qvStack : [];
  const valid = kept.filter(function (page) { return page && typeof page.path === 'string' && start.isPage(page.path); });
  if (valid.length === kept.length && valid.length > 0 && sameStack(valid.slice(-1), [named])) {
    return { stack: valid, unknown: null };
  }
  return { stack: [named], unknown: null };
}

/**
 * Keeps the history in step with the page stack.
 * @param {History} history the tab's history
 * @param {{stack: function(): Array, back: function(number), reopen: function(Array)}} shell
 *   stack() the open pages, bottom first; back(delta) and reopen(stack)
 *   carry out what the browser's Back and Forward buttons ask for.
 */
function createPageHistory(history, shell) {
  // After an in-app navigateBack the history goes back too; the popstate
  // that follows is that step, not the user's.
  let goingBack = false;

  function depth() {
    return history.state && typeof history.state.qvDepth === 'number' ? history.state.qvDepth : 0;
  }
  function write(push, entryDepth) {
    const stack = shell.stack();
    const state = { qvStack: stack, qvDepth: entryDepth };
    if (push) history.pushState(state, '', addressOf(stack[stack.length - 1]));
    else history.replaceState(state, '', addressOf(stack[stack.length - 1]));
  }

  return {
    /**
     * After a navigation: navigateTo adds an entry, navigateBack goes back
     * as far as this tab's own entries reach, the others replace the entry.
     */
    record: function (openType, closedCount) {
      if (openType === 'navigateTo') {
        write(true, depth() + 1);
      } else if (openType === 'navigateBack' && Math.min(closedCount, depth()) > 0) {
        goingBack = true;
        history.go(-Math.min(closedCount, depth()));
      } else {
        write(false, depth());
      }
    },
    /** The browser moved in the history (Back, Forward, an edited address). */
    moved: function () {
      if (goingBack) {
        goingBack = false;
        write(false, depth());
        return;
      }
      const open = shell.stack();
      const wanted = history.state && Array.isArray(history.state.qvStack) ? history.state.qvStack : null;
      if (wanted && sameStack(wanted, open)) return;
      if (wanted && wanted.length < open.length && sameStack(wanted, open.slice(0, wanted.length))) {
        shell.back(open.length - wanted.length);
      } else {
        shell.reopen(wanted);
      }
    }
  };
}
