function setSlider(el, value) {
  const parts = el.__qvParts;
  const ratio = parts.max > parts.min ? (value - parts.min) / (parts.max - parts.min) : 0;
  el.__qvValue = value;
  parts.fill.style.width = (ratio * 100) + '%';
  parts.thumb.style.left = (ratio * 100) + '%';
  parts.value.textContent = String(value);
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
  },
  update: function (el, vnode, old) {
    const opts = vnode.opts || {};
    const parts = el.__qvParts;
    parts.min = numberOpt(opts, 'min', 0);
    parts.max = numberOpt(opts, 'max', 100);
    parts.step = numberOpt(opts, 'step', 1);
    parts.disabled = isTrue(opts.disabled);
    el.classList.toggle('qv-slider-disabled', parts.disabled);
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
