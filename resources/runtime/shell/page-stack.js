// The page stack: which pages are open, in what order, and what a
// navigation opens and closes. Tab pages stay open while another tab is
// shown; every other page lives only while it is on the stack.
//
// options: isPage(path), isTab(path), maxDepth.

function createPageStack(options) {
  let nextId = 1;
  let stack = [];
  const tabPages = new Map(); // path -> entry

  function top() { return stack[stack.length - 1] || null; }

  function open(target) {
    const entry = { id: nextId++, path: target.path, query: target.query || {} };
    if (options.isTab(entry.path)) tabPages.set(entry.path, entry);
    return entry;
  }

  // Returns {previous, current, opened, closed}; throws, changing nothing,
  // when the navigation is not allowed.
  function apply(openType, target, delta) {
    const previous = top();
    const closed = [];
    let opened = null;
    const close = function (entry) {
      closed.push(entry);
      if (tabPages.get(entry.path) === entry) tabPages.delete(entry.path);
    };
    if (openType === 'navigateBack') {
      const count = Math.min(Math.max(1, Math.floor(Number(delta)) || 1), stack.length - 1);
      if (count <= 0) throw new Error('navigateBack: already at the first page');
      for (let i = 0; i < count; i++) close(stack.pop());
      return { previous: previous, current: top(), opened: null, closed: closed };
    }
    if (!target || !options.isPage(target.path)) {
      throw new Error(openType + ': "' + (target ? target.path : '') + '" is not a page of this app');
    }
    const isTab = options.isTab(target.path);
    if ((openType === 'navigateTo' || openType === 'redirectTo') && isTab) {
      throw new Error(openType + ': "' + target.path + '" is a tab page; use switchTab');
    }
    if (openType === 'switchTab' && !isTab) {
      throw new Error('switchTab: "' + target.path + '" is not a tab page');
    }
    switch (openType) {
      case 'navigateTo':
        if (stack.length >= options.maxDepth) {
          throw new Error('navigateTo: the page stack is full (' + options.maxDepth + ' pages)');
        }
        opened = open(target);
        stack.push(opened);
        break;
      case 'redirectTo':
        if (previous) close(stack.pop());
        opened = open(target);
        stack.push(opened);
        break;
      case 'switchTab': {
        while (stack.length > 0 && !options.isTab(top().path)) close(stack.pop());
        let entry = tabPages.get(target.path);
        if (!entry) entry = opened = open(target);
        stack = [entry];
        break;
      }
      case 'reLaunch':
      case 'appLaunch': {
        const all = new Set(stack.concat(Array.from(tabPages.values())));
        all.forEach(close);
        opened = open(target);
        stack = [opened];
        break;
      }
      default:
        throw new Error('unknown navigation "' + openType + '"');
    }
    return { previous: previous, current: top(), opened: opened, closed: closed };
  }

  return {
    apply: apply,
    top: top,
    depth: function () { return stack.length; },
    // The pages on the stack, bottom first: the page on screen is the last.
    stack: function () { return stack.slice(); },
    // Every open page, shown or not.
    entries: function () {
      return Array.from(new Set(stack.concat(Array.from(tabPages.values()))));
    }
  };
}
