// The page in the browser.

const state = {
  templates: {},
  appStyle: '',
  pageStyle: '',
  data: {},
  tree: [],
  rootEl: null,
  rendered: false,
  styleEl: null,
  namedTemplates: {},
  components: {}
};

function frameWidth() {
  return root.innerWidth || (root.document && root.document.documentElement.clientWidth) || 375;
}

// The way to the shell and the service: the view bridge once it has
// registered itself (see boot), until then a queue. held: while the page
// shows its initial data before the service has its page, what it sends
// but viewReady, which brings the service's data, to go after that data.
const outgoing = { bridge: null, queue: [], held: null };

function send(message) {
  if (outgoing.held && message.sdkName !== MESSAGES.viewReady) outgoing.held.push(message);
  else if (outgoing.bridge) outgoing.bridge.send(message);
  else outgoing.queue.push(message);
}

function holdOutgoing() {
  if (!outgoing.held) outgoing.held = [];
}

function releaseOutgoing() {
  const held = outgoing.held;
  outgoing.held = null;
  if (held) held.forEach(send);
}

function connectBridge(bridge) {
  outgoing.bridge = bridge;
  outgoing.queue.splice(0).forEach(function (m) { bridge.send(m); });
}

function applyStyles() {
  const doc = root.document;
  if (!state.styleEl) {
    state.styleEl = doc.createElement('style');
    state.styleEl.setAttribute('data-qv', 'page');
    doc.head.appendChild(state.styleEl);
  }
  state.styleEl.textContent = convertRpx(state.appStyle + '\n' + state.pageStyle, frameWidth());
}

// The page template names the page "/pages/x/x"; the compiled templates
// are keyed like app.json, without the leading "/".
function pagePath() {
  return String(root.__path__ || '').replace(/^\/+/, '');
}

// The app's configuration, which the app shell holds; null when the shell
// cannot be read.
function appConfig() {
  try {
    return root.parent.__qvConfig__ || null;
  } catch (error) {
    return null;
  }
}

// The page's title as the navigation bar shows it, else its path.
function pageTitle() {
  const title = pageWindow().navigationBarTitleText;
  return (typeof title === 'string' && title.replace(/\s+/g, ' ').trim()) || pagePath();
}

/**
 * Brings the page on screen to its data.
 * @param {object|null} [changed] the names of the data's members changed
 *   since the last render (see changedNames); without it every part of
 *   the page is rendered again.
 */
function renderPage(changed) {
  const template = state.templates[pagePath()];
  if (!template || !state.rootEl) return;
  const tree = render(template, state.data, {
    width: frameWidth(), pagePath: pagePath(), templates: state.namedTemplates[pagePath()], changed: changed || null
  });
  patchChildren(state.rootEl, state.tree, tree, root.document);
  state.tree = tree;
}
