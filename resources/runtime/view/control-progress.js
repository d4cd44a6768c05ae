CONTROLS.progress = {
  create: function (el, vnode, doc) {
    const bar = addPart(doc, el, 'div', 'qv-progress-bar');
    const inner = addPart(doc, bar, 'div', 'qv-progress-inner');
    const info = addPart(doc, el, 'span', 'qv-progress-info');
    // The value is read from aria-valuenow; the drawn percentage would say it twice.
    info.setAttribute('aria-hidden', 'true');
    el.__qvParts = { bar: bar, inner: inner, info: info };
  },
  update: function (el, vnode, old) {
    const opts = vnode.opts || {};
    const parts = el.__qvParts;
    const percent = Math.min(100, Math.max(0, numberOpt(opts, 'percent', 0)));
    parts.bar.style.height = numberOpt(opts, 'strokeWidth', 6) + 'px';
    parts.bar.style.backgroundColor = opts.backgroundColor || '';
    parts.inner.style.backgroundColor = opts.activeColor || opts.color || '';
    parts.info.textContent = isTrue(opts.showInfo) ? percent + '%' : '';
    parts.info.hidden = !isTrue(opts.showInfo);
    if (!old && isTrue(opts.active) && root.requestAnimationFrame) {
      // "active" grows the bar from nothing when it first shows.
      parts.inner.style.width = '0%';
      root.requestAnimationFrame(function () {
        root.requestAnimationFrame(function () { parts.inner.style.width = percent + '%'; });
      });
    } else {
      parts.inner.style.width = percent + '%';
    }
    el.setAttribute('aria-valuenow', String(percent));
  }
};
