// The page in the browser.

const state = {
  templates: {},
  appStyle: '',
  pageStyle: '',
  data: {},
  tree: [],
  rootEl: null,
  rendered: false,
  bridge: null,
  outbox: [],
  styleEl: null,
  namedTemplates: {},
  components: {},
  instances: new Map(), // component id -> instance
  nextInstanceId: 1
};

function frameWidth() {
  return root.innerWidth || (root.document && root.document.documentElement.clientWidth) || 375;
}

function send(message) {
  if (state.bridge) state.bridge.send(message);
  else state.outbox.push(message);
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

function renderPage() {
  const template = state.templates[pagePath()];
  if (!template || !state.rootEl) return;
  const tree = render(template, state.data, { width: frameWidth(), pagePath: pagePath(), templates: state.namedTemplates[pagePath()] });
  patchChildren(state.rootEl, state.tree, tree, root.document);
  state.tree = tree;
}
