// Built-in controls with parts of their own: picker, slider, progress and
// swiper. Each draws itself from its options (vnode.opts) and reports
// what the user did through fire(); the pure parts (picker columns and
// values, slider steps) are exported for node.

function fire(vnode, type, detail) {
  const binding = vnode.events && vnode.events[type];
  if (!binding) return;
  send({
    sdkName: MESSAGES.viewEvent, handler: binding.handler, componentId: vnode.owner || undefined,
    event: eventPayload(type, vnode, vnode, detail)
  });
}

function pad2(n) { return (n < 10 ? '0' : '') + n; }

function parseDate(text, fallback) {
  const m = /^(\d{4})(?:-(\d{1,2})(?:-(\d{1,2}))?)?$/.exec(String(text || ''));
  if (!m) return fallback;
  return [Number(m[1]), Number(m[2] || 1), Number(m[3] || 1)];
}

function daysIn(year, month) { return new Date(Date.UTC(year, month, 0)).getUTCDate(); }

function labelOf(item, rangeKey) {
  if (item !== null && typeof item === 'object') return String(rangeKey ? item[rangeKey] : JSON.stringify(item));
  return item == null ? '' : String(item);
}

// The columns a picker shows and the row chosen in each, from its mode
// and options.
function pickerColumns(mode, opts) {
  const value = opts.value;
  const clampIndex = function (i, list) { return Math.min(Math.max(0, Math.floor(Number(i)) || 0), Math.max(0, list.length - 1)); };
  if (mode === 'multiSelector') {
    const columns = (Array.isArray(opts.range) ? opts.range : []).map(function (column) {
      return (Array.isArray(column) ? column : []).map(function (item) { return labelOf(item, opts.rangeKey); });
    });
    const chosen = Array.isArray(value) ? value : [];
    return { columns: columns, selected: columns.map(function (c, i) { return clampIndex(chosen[i], c); }) };
  }
  if (mode === 'date') {
    const start = parseDate(opts.start, [1900, 1, 1]);
    const end = parseDate(opts.end, [2100, 12, 31]);
    const now = new Date();
    const current = parseDate(value, [now.getFullYear(), now.getMonth() + 1, now.getDate()]);
    const years = [];
    for (let y = start[0]; y <= end[0]; y++) years.push(String(y));
    const months = Array.from({ length: 12 }, function (_, i) { return pad2(i + 1); });
    const days = Array.from({ length: 31 }, function (_, i) { return pad2(i + 1); });
    return {
      columns: [years, months, days],
      selected: [clampIndex(current[0] - start[0], years), clampIndex(current[1] - 1, months), clampIndex(current[2] - 1, days)]
    };
  }
  if (mode === 'time') {
    const m = /^(\d{1,2}):(\d{1,2})$/.exec(String(value || ''));
    const hours = Array.from({ length: 24 }, function (_, i) { return pad2(i); });
    const minutes = Array.from({ length: 60 }, function (_, i) { return pad2(i); });
    return { columns: [hours, minutes], selected: m ? [clampIndex(m[1], hours), clampIndex(m[2], minutes)] : [0, 0] };
  }
  const items = (Array.isArray(opts.range) ? opts.range : []).map(function (item) { return labelOf(item, opts.rangeKey); });
  return { columns: [items], selected: [clampIndex(value, items)] };
}

// The value a picker reports for the chosen rows.
function pickerValue(mode, opts, selected) {
  if (mode === 'multiSelector') return selected.slice();
  if (mode === 'date') {
    const start = parseDate(opts.start, [1900, 1, 1]);
    const year = start[0] + selected[0];
    const month = selected[1] + 1;
    return year + '-' + pad2(month) + '-' + pad2(Math.min(selected[2] + 1, daysIn(year, month)));
  }
  if (mode === 'time') return pad2(selected[0]) + ':' + pad2(selected[1]);
  return selected[0];
}

// A slider position (0..1) as a value between min and max on its steps.
function sliderValue(ratio, min, max, step) {
  const span = max - min;
  if (!(span > 0)) return min;
  const size = step > 0 ? step : 1;
  const steps = Math.round(Math.min(1, Math.max(0, ratio)) * span / size);
  return Math.min(max, Math.round((min + steps * size) * 1e6) / 1e6);
}

function numberOpt(opts, name, fallback) {
  const n = Number(opts[name]);
  return opts[name] === undefined || opts[name] === '' || isNaN(n) ? fallback : n;
}

// A new element of the given class, appended to parent when there is one.
function addPart(doc, parent, tag, className) {
  const part = doc.createElement(tag);
  part.className = className;
  return parent ? parent.appendChild(part) : part;
}

// The controls by tag name; each control's file adds its own entry.
const CONTROLS = {};
