const PICKER_ROW = 36;

// The names of a picker's columns, for screen readers.
const PICKER_COLUMN_NAMES = { date: ['Year', 'Month', 'Day'], time: ['Hour', 'Minute'] };

function openPickerSheet(el, vnode, doc) {
  const opts = vnode.opts || {};
  if (isTrue(opts.disabled) || el.__qvSheet) return;
  const mode = opts.mode || 'selector';
  const shown = pickerColumns(mode, Object.assign({}, opts, { value: el.__qvValue }));
  const mask = addPart(doc, null, 'div', 'qv-picker-mask');
  const sheet = addPart(doc, null, 'div', 'qv-picker-sheet');
  sheet.setAttribute('role', 'dialog');
  sheet.setAttribute('aria-modal', 'true');
  // Named like the picker: by its own label, else by what it shows.
  sheet.setAttribute('aria-label', el.getAttribute('aria-label') || (el.innerText || '').replace(/\s+/g, ' ').trim() || 'Choose');
  const head = addPart(doc, null, 'div', 'qv-picker-head');
  const cancel = addPart(doc, head, 'button', 'qv-picker-cancel');
  cancel.textContent = 'Cancel';
  const confirm = addPart(doc, head, 'button', 'qv-picker-confirm');
  confirm.textContent = 'OK';
  const body = addPart(doc, null, 'div', 'qv-picker-body');
  const names = PICKER_COLUMN_NAMES[mode] || [];
  const columns = shown.columns.map(function (labels, c) {
    const column = addPart(doc, null, 'div', 'qv-picker-column');
    column.setAttribute('role', 'listbox');
    column.setAttribute('tabindex', '0');
    column.setAttribute('aria-label', names[c] || (shown.columns.length > 1 ? 'Column ' + (c + 1) : 'Choices'));
    labels.forEach(function (label, row) {
      const item = addPart(doc, column, 'div', 'qv-picker-item');
      item.setAttribute('role', 'option');
      item.id = 'qv-picker-' + c + '-' + row;
      item.textContent = label;
    });
    body.appendChild(column);
    let settle = null;
    let last = shown.selected[c];
    column.addEventListener('scroll', function () {
      clearTimeout(settle);
      settle = setTimeout(function () {
        const index = Math.round(column.scrollTop / PICKER_ROW);
        markPickerRow(column, index);
        if (index !== last && mode === 'multiSelector') fire(vnode, 'columnchange', { column: c, value: index });
        last = index;
      }, 120);
    });
    column.addEventListener('click', function (e) {
      const rows = Array.from(column.children);
      const at = rows.indexOf(e.target);
      if (at >= 0) column.scrollTo({ top: at * PICKER_ROW, behavior: 'smooth' });
    });
    column.addEventListener('keydown', function (e) {
      const row = pickerKeyRow(e.key, Math.round(column.scrollTop / PICKER_ROW), labels.length);
      if (row === null) return;
      e.preventDefault();
      column.scrollTop = row * PICKER_ROW;
      markPickerRow(column, row);
    });
    return column;
  });
  const band = addPart(doc, body, 'div', 'qv-picker-band');
  band.setAttribute('aria-hidden', 'true');
  sheet.appendChild(head);
  sheet.appendChild(body);
  doc.body.appendChild(mask);
  doc.body.appendChild(sheet);
  columns.forEach(function (column, c) {
    column.scrollTop = shown.selected[c] * PICKER_ROW;
    markPickerRow(column, shown.selected[c]);
  });
  el.__qvSheet = sheet;
  const release = trapFocus(sheet, { initial: columns[0] || confirm, onEscape: cancelled });
  function close() {
    mask.remove();
    sheet.remove();
    el.__qvSheet = null;
    release();
  }
  function cancelled() { close(); fire(vnode, 'cancel', {}); }
  function confirmed() {
    const chosen = columns.map(function (column, c) {
      return Math.min(Math.round(column.scrollTop / PICKER_ROW), shown.columns[c].length - 1);
    });
    close();
    el.__qvValue = pickerValue(mode, opts, chosen);
    fire(el.__qv || vnode, 'change', { value: el.__qvValue });
  }
  cancel.addEventListener('click', function (e) { e.stopPropagation(); cancelled(); });
  mask.addEventListener('click', function (e) { e.stopPropagation(); cancelled(); });
  confirm.addEventListener('click', function (e) { e.stopPropagation(); confirmed(); });
  // Enter in a column takes the rows shown, as OK does.
  body.addEventListener('keydown', function (e) {
    if (e.key !== 'Enter') return;
    e.preventDefault();
    confirmed();
  });
}

// The row a key moves a picker column to, or null for a key it ignores.
function pickerKeyRow(key, row, count) {
  const moves = { ArrowDown: row + 1, ArrowUp: row - 1, PageDown: row + 5, PageUp: row - 5, Home: 0, End: count - 1 };
  if (!Object.prototype.hasOwnProperty.call(moves, key) || count === 0) return null;
  return Math.min(Math.max(0, moves[key]), count - 1);
}

// The row a column shows in its band is its selected option.
function markPickerRow(column, row) {
  Array.from(column.children).forEach(function (item, i) {
    item.setAttribute('aria-selected', String(i === row));
    if (i === row) column.setAttribute('aria-activedescendant', item.id);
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
