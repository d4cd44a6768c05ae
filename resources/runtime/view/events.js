// Events: one listener per kind on the document, walking up from the target
// through the rendered elements.

function eventPayload(type, targetNode, currentNode, detail) {
  return {
    type: type,
    timeStamp: Date.now(),
    target: { id: targetNode.attrs.id || '', dataset: targetNode.dataset },
    currentTarget: { id: currentNode.attrs.id || '', dataset: currentNode.dataset },
    detail: detail || {}
  };
}

// The handlers a DOM event of this type reaches, innermost first.
function collectHandlers(startEl, type) {
  const found = [];
  let targetNode = null;
  for (let el = startEl; el; el = el.parentNode || el.host) {
    const vnode = renderedOf(el);
    if (!vnode) continue;
    if (!targetNode) targetNode = vnode;
    const binding = vnode.events && vnode.events[type];
    if (binding) {
      found.push({ vnode: vnode, handler: binding.handler, targetNode: targetNode });
      if (binding.catch) break;
    }
    if (type !== 'tap' || vnode.nav) break; // only taps bubble, and not past a navigator
  }
  return found;
}

function dispatchDomEvent(domEvent, type) {
  // Inside a component the document sees the host; the path holds the
  // element itself.
  const target = (domEvent.composedPath && domEvent.composedPath()[0]) || domEvent.target;
  const reached = collectHandlers(target, type);
  let detail = {};
  const vnode = target ? renderedOf(target) : undefined;
  if (vnode && (vnode.tag === 'input' || vnode.tag === 'textarea')) {
    detail = { value: target.value };
    if (type === 'input' && reached.length > 0) rememberTyped(target, target.value);
    if (type === 'input' && vnode.tag === 'textarea') fitTextarea(target);
  }
  if (vnode && vnode.tag === 'switch') detail = { value: target.checked };
  if (vnode && type === 'change' && (vnode.tag === 'checkbox' || vnode.tag === 'radio')) {
    groupChanged(target);
    return;
  }
  for (const hit of reached) {
    send({
      sdkName: MESSAGES.viewEvent, handler: hit.handler, componentId: hit.vnode.owner || undefined,
      event: eventPayload(type, hit.targetNode, hit.vnode, detail)
    });
  }
  if (type === 'tap' && target) formButtonTapped(target);
  if (type === 'tap') {
    for (let el = target; el; el = el.parentNode || el.host) {
      if (el.__qv && el.__qv.nav) {
        domEvent.preventDefault();
        const nav = el.__qv.nav;
        send({ sdkName: MESSAGES.viewNavigate, url: nav.url || '', openType: nav.openType || 'navigate', delta: nav.delta || 1 });
        break;
      }
    }
  }
}
