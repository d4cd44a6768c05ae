const PICKER_ROW = 36;

function openPickerSheet(el, vnode, doc) {
  const opts = vnode.opts || {};
  if (isTrue(opts.disabled) || el.__qvSheet) return;
  const mode = opts.mode || 'selector';
  const shown = pickerColumns(mode, Object.assign({}, opts, { value: el.__qvValue }));
  const mask = addPart(doc, null, 'div', 'qv-picker-mask');
  const sheet = addPart(doc, null, 'div', 'qv-picker-sheet');
  const head = addPart(doc, null, 'div', 'qv-picker-head');
  const cancel = addPart(doc, head, 'button', 'qv-picker-cancel');
  cancel.textContent = 'Cancel';
  const confirm = addPart(doc, head, 'button', 'qv-picker-confirm');
  confirm.textContent = 'OK';
  const body = addPart(doc, null, 'div', 'qv-picker-body');
  const columns = shown.columns.map(function (labels, c) {
    const column = addPart(doc, null, 'div', 'qv-picker-column');
    labels.forEach(function (label) {
      const item = addPart(doc, column, 'div', 'qv-picker-item');
      item.textContent = label;
    });
    body.appendChild(column);
    let settle = null;
    let last = shown.selected[c];
    column.addEventListener('scroll', function () {
      clearTimeout(settle);
      settle = setTimeout(function () {
        const index = Math.round(column.scrollTop / PICKER_ROW);
        if (index !== last && mode === 'multiSelector') fire(vnode, 'columnchange', { column: c, value: index });
        last = index;
      }, 120);
    });
    column.addEventListener('click', function (e) {
      const rows = Array.from(column.children);
      const at = rows.indexOf(e.target);
      if (at >= 0) column.scrollTo({ top: at * PICKER_ROW, behavior: 'smooth' });
    });
    return column;
  });
  const band = addPart(doc, body, 'div', 'qv-picker-band');
  sheet.appendChild(head);
  sheet.appendChild(body);
  doc.body.appendChild(mask);
  doc.body.appendChild(sheet);
  columns.forEach(function (column, c) { column.scrollTop = shown.selected[c] * PICKER_ROW; });
  el.__qvSheet = sheet;
  function close() {
    mask.remove();
    sheet.remove();
    el.__qvSheet = null;
  }
  cancel.addEventListener('click', function (e) { e.stopPropagation(); close(); fire(vnode, 'cancel', {}); });
  mask.addEventListener('click', function (e) { e.stopPropagation(); close(); fire(vnode, 'cancel', {}); });
  confirm.addEventListener('click', function (e) {
    e.stopPropagation();
    const chosen = columns.map(function (column, c) {
      return Math.min(Math.round(column.scrollTop / PICKER_ROW), shown.columns[c].length - 1);
    });
    close();
    el.__qvValue = pickerValue(mode, opts, chosen);
    fire(el.__qv || vnode, 'change', { value: el.__qvValue });
  });
}

CONTROLS.picker = {
  create: function (el, vnode, doc) {
    el.addEventListener('click', function () { openPickerSheet(el, el.__qv, doc); });
  },
  update: function (el, vnode, old) {
    const opts = vnode.opts || {};
    const before = old && old.opts ? old.opts.value : undefined;
    if (!old || JSON.stringify(before) !== JSON.stringify(opts.value)) {
      el.__qvValue = pickerValue(opts.mode || 'selector', opts,
        pickerColumns(opts.mode || 'selector', opts).selected);
      if ((opts.mode === 'date' || opts.mode === 'time') && !opts.value) el.__qvValue = opts.value || '';
    }
    el.classList.toggle('qv-picker-disabled', isTrue(opts.disabled));
  }
};
