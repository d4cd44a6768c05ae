// Groups and forms: what a change or tap inside them means. A label is the
// browser's own, which toggles or focuses its control and names it.

function closestVnode(el, test) {
  for (let node = el; node; node = node.parentNode || node.host) {
    if (node.__qv && test(node.__qv)) return node;
  }
  return null;
}

function descendants(el, test) {
  const found = [];
  (function walk(node) {
    for (const child of Array.from(node.children || [])) {
      if (child.__qv && test(child.__qv)) found.push(child);
      walk(child);
    }
  })(el);
  return found;
}

// A checkbox or radio changed: its group reports the checked values.
function groupChanged(target) {
  const vnode = target.__qv;
  const groupTag = vnode.tag === 'checkbox' ? 'checkbox-group' : 'radio-group';
  const group = closestVnode(target.parentNode, function (v) { return v.tag === groupTag; });
  if (!group) return;
  const boxes = descendants(group, function (v) { return v.tag === vnode.tag; });
  if (vnode.tag === 'radio') {
    boxes.forEach(function (box) { if (box !== target) box.checked = false; });
    target.checked = true;
  }
  fire(group.__qv, 'change', { value: groupValue(group) });
}

function groupValue(group) {
  const tag = group.__qv.tag === 'checkbox-group' ? 'checkbox' : 'radio';
  const checked = descendants(group, function (v) { return v.tag === tag; })
    .filter(function (box) { return box.checked; })
    .map(function (box) { return box.__qv.value === undefined ? '' : box.__qv.value; });
  return tag === 'checkbox' ? checked : (checked.length ? checked[0] : '');
}

function fieldValue(el) {
  const vnode = el.__qv;
  switch (vnode.tag) {
    case 'input': case 'textarea': return el.value;
    case 'switch': return el.checked;
    case 'checkbox-group': case 'radio-group': return groupValue(el);
    case 'slider': case 'picker': return el.__qvValue;
  }
  return undefined;
}

// The form a submit or reset button belongs to reports every named field
// inside it.
function formButtonTapped(target) {
  const button = closestVnode(target, function (v) { return v.tag === 'button' && v.formType; });
  if (!button || button.disabled) return;
  const form = closestVnode(button.parentNode, function (v) { return v.tag === 'form'; });
  if (!form) return;
  const fields = descendants(form, function (v) { return Boolean(v.name); });
  if (button.__qv.formType === 'reset') {
    fields.forEach(resetField);
    fire(form.__qv, 'reset', {});
    return;
  }
  const value = {};
  fields.forEach(function (el) {
    const v = fieldValue(el);
    if (v !== undefined) value[el.__qv.name] = v;
  });
  fire(form.__qv, 'submit', { value: value });
}

// Back to what the page's data last said.
function resetField(el) {
  const vnode = el.__qv;
  const doc = el.ownerDocument;
  switch (vnode.tag) {
    case 'input': case 'textarea': el.value = vnode.props.value || ''; break;
    case 'switch': el.checked = Boolean(vnode.props.checked); break;
    case 'checkbox-group': case 'radio-group':
      descendants(el, function (v) { return v.tag === 'checkbox' || v.tag === 'radio'; })
        .forEach(function (box) { box.checked = Boolean(box.__qv.props.checked); });
      break;
    case 'slider': case 'picker':
      el.__qvValue = undefined;
      CONTROLS[vnode.tag].update(el, vnode, null, doc);
      break;
  }
}

function fitTextarea(el) {
  if (!el.classList.contains('qv-textarea-auto')) return;
  el.style.height = 'auto';
  el.style.height = el.scrollHeight + 'px';
}
