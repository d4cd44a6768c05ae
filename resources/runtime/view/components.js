// Custom components: each instance renders its own template with its own
// data into the shadow root of its host element, so that page styles stay
// out (CSS custom properties are inherited through) and the host's
// children fill its <slot> elements. The service runs its script.

const componentInstances = new Map(); // component id -> instance
let nextInstanceId = 1;

function componentStyle(definition) {
  return BASE_CSS + ':host { display: block; }\n' + convertRpx(definition.style || '', frameWidth());
}

function mountComponent(el, vnode) {
  const doc = root.document;
  const definition = state.components[vnode.component];
  if (!definition || !el.attachShadow) {
    reportError('no component ' + vnode.component);
    return;
  }
  const shadow = el.attachShadow({ mode: 'open' });
  const sheet = doc.createElement('link');
  sheet.rel = 'stylesheet';
  sheet.href = '/css/app.css';
  const style = doc.createElement('style');
  style.textContent = componentStyle(definition);
  const container = doc.createElement('div');
  container.style.display = 'contents';
  shadow.appendChild(sheet);
  shadow.appendChild(style);
  shadow.appendChild(container);
  // change events stay inside the shadow root they start in.
  shadow.addEventListener('change', function (e) { dispatchDomEvent(e, 'change'); });
  const instance = {
    id: nextInstanceId++, definition: definition, path: vnode.component, shadow: shadow, style: style,
    container: container, data: {}, tree: [], rendered: false
  };
  componentInstances.set(instance.id, instance);
  vnode.instance = instance.id;
  send({
    sdkName: MESSAGES.componentCreate, componentId: instance.id, owner: vnode.owner, path: vnode.component,
    properties: vnode.properties, events: vnode.events || {},
    host: { id: vnode.attrs.id || '', dataset: vnode.dataset }
  });
}

// New property values reach the component's script, which decides what
// its template shows.
function updateComponent(old, vnode) {
  vnode.instance = old.instance;
  if (!vnode.instance) return;
  const changed = {};
  let any = false;
  for (const name of Object.keys(vnode.properties)) {
    if (JSON.stringify(vnode.properties[name]) !== JSON.stringify(old.properties[name])) {
      changed[name] = vnode.properties[name];
      any = true;
    }
  }
  if (any) send({ sdkName: MESSAGES.componentProps, componentId: vnode.instance, properties: changed });
}

function releaseComponent(vnode) {
  const instance = componentInstances.get(vnode.instance);
  if (!instance) return;
  componentInstances.delete(instance.id);
  instance.tree.forEach(releaseTree);
  send({ sdkName: MESSAGES.componentDetach, componentId: instance.id });
}

// changed: as for renderPage, the names of the instance's data that changed.
function renderComponent(instance, changed) {
  const tree = render(instance.definition.tree || [], instance.data, {
    width: frameWidth(), pagePath: instance.path, templates: instance.definition.templates, owner: instance.id,
    changed: changed || null
  });
  patchChildren(instance.container, instance.tree, tree, root.document);
  instance.tree = tree;
}

function onComponentData(message) {
  const instance = componentInstances.get(message.componentId);
  if (!instance) return;
  const patch = message.patch || [];
  if (message.reset) instance.data = {};
  instance.data = applyPatch(instance.data, patch);
  renderComponent(instance, message.reset ? null : changedNames(patch));
  if (!instance.rendered) {
    instance.rendered = true;
    send({ sdkName: MESSAGES.componentReady, componentId: instance.id });
  }
}
