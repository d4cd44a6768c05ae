function setSlider(el, value) {
  const parts = el.__qvParts;
  const ratio = parts.max > parts.min ? (value - parts.min) / (parts.max - parts.min) : 0;
  el.__qvValue = value;
  parts.fill.style.width = (ratio * 100) + '%';
  parts.thumb.style.left = (ratio * 100) + '%';
  parts.value.textContent = String(value);
  el.setAttribute('aria-valuenow', String(value));
}

// The value a key moves the slider to, or null for a key it ignores: the
// arrows by one step, Page Up and Page Down by a tenth of the range, Home
// and End to the ends.
function sliderKeyValue(key, value, min, max, step) {
  const size = step > 0 ? step : 1;
  const page = Math.max(size, Math.round((max - min) / 10 / size) * size);
  const moves = {
    ArrowRight: value + size, ArrowUp: value + size, ArrowLeft: value - size, ArrowDown: value - size,
    PageUp: value + page, PageDown: value - page, Home: min, End: max
  };
  if (!Object.prototype.hasOwnProperty.call(moves, key)) return null;
  return sliderValue(max > min ? (moves[key] - min) / (max - min) : 0, min, max, step);
}

CONTROLS.slider = {
  create: function (el, vnode, doc) {
    const track = addPart(doc, el, 'div', 'qv-slider-track');
    const fill = addPart(doc, track, 'div', 'qv-slider-fill');
    const thumb = addPart(doc, track, 'div', 'qv-slider-thumb');
    const value = addPart(doc, el, 'span', 'qv-slider-value');
    el.__qvParts = { track: track, fill: fill, thumb: thumb, value: value, min: 0, max: 100, step: 1, dragging: false };
    const at = function (x) {
      const box = track.getBoundingClientRect();
      const parts = el.__qvParts;
      return sliderValue(box.width ? (x - box.left) / box.width : 0, parts.min, parts.max, parts.step);
    };
    let startX = 0;
    trackDrag(el, {
      start: function (x) {
        if (el.__qvParts.disabled) return false;
        startX = x;
        el.__qvParts.dragging = true;
        setSlider(el, at(x));
        return true;
      },
      move: function (dx, dy, event) {
        if (event.cancelable) event.preventDefault();
        const value = at(startX + dx);
        if (value !== el.__qvValue) {
          setSlider(el, value);
          fire(el.__qv, 'changing', { value: value });
        }
      },
      end: function () {
        el.__qvParts.dragging = false;
        fire(el.__qv, 'change', { value: el.__qvValue });
      }
    });
    el.addEventListener('keydown', function (event) {
      const parts = el.__qvParts;
      if (parts.disabled) return;
      const next = sliderKeyValue(event.key, el.__qvValue, parts.min, parts.max, parts.step);
      if (next === null) return;
      event.preventDefault();
      if (next === el.__qvValue) return;
      setSlider(el, next);
      fire(el.__qv, 'changing', { value: next });
      fire(el.__qv, 'change', { value: next });
    });
  },
  update: function (el, vnode, old) {
    const opts = vnode.opts || {};
    const parts = el.__qvParts;
    parts.min = numberOpt(opts, 'min', 0);
    parts.max = numberOpt(opts, 'max', 100);
    parts.step = numberOpt(opts, 'step', 1);
    parts.disabled = isTrue(opts.disabled);
    el.classList.toggle('qv-slider-disabled', parts.disabled);
    el.setAttribute('aria-valuemin', String(parts.min));
    el.setAttribute('aria-valuemax', String(parts.max));
    el.setAttribute('aria-disabled', String(parts.disabled));
    el.classList.toggle('qv-slider-show-value', isTrue(opts.showValue));
    parts.fill.style.backgroundColor = opts.activeColor || '';
    parts.track.style.backgroundColor = opts.backgroundColor || '';
    parts.thumb.style.backgroundColor = opts.blockColor || '';
    const given = Math.min(parts.max, Math.max(parts.min, numberOpt(opts, 'value', parts.min)));
    const changed = !old || (old.opts || {}).value !== opts.value;
    if (!parts.dragging && (changed || el.__qvValue === undefined)) setSlider(el, given);
    else setSlider(el, el.__qvValue);
  }
};
