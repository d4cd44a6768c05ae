// Toast, loading, modal dialog and action sheet, drawn over the pages.
// What a toast or the loading says is announced through a polite live
// region; a dialog or a sheet holds the keyboard while it is open (see
// trapFocus) and Escape cancels it.

function createOverlays(h, layer) {
  let toastTimer = null;
  let announceTimer = null;
  let nextDialogId = 1;
  // The region is in the document before anything is said in it, so that
  // screen readers follow it from the start.
  const live = h('div', { class: 'qv-visually-hidden', role: 'status', 'aria-live': 'polite' });
  layer.appendChild(live);

  function announce(text) {
    clearTimeout(announceTimer);
    live.textContent = '';
    // Emptied first, so that the same words said again are read again.
    announceTimer = setTimeout(function () { live.textContent = text; }, 50);
  }

  function showToast(args, loading) {
    hideToast();
    const icon = loading || args.icon === 'loading' ? 'qv-toast-icon qv-loading'
      : args.icon !== 'none' ? 'qv-toast-icon qv-icon-success-no-circle' : null;
    layer.appendChild(h('div', {
      class: 'qv-toast-mask' + (loading ? ' qv-toast-mask-blocking' : ''),
      'data-kind': loading ? 'loading' : 'toast'
    }, h('div', { class: 'qv-toast' + (args.icon === 'none' && !loading ? ' qv-toast-text' : '') },
      icon && h('i', { class: icon, 'aria-hidden': 'true' }),
      h('p', { class: 'qv-toast-content', text: args.title || '' }))));
    announce(String(args.title || (loading ? 'Loading' : '')));
    if (!loading) toastTimer = setTimeout(hideToast, Number(args.duration) || 1500);
  }

  // kind: "toast" or "loading"; none hides both.
  function hideToast(kind) {
    clearTimeout(toastTimer);
    for (const el of layer.querySelectorAll('.qv-toast-mask')) {
      if (!kind || el.dataset.kind === kind) el.remove();
    }
  }

  function showModal(args) {
    return new Promise(function (resolve) {
      const id = 'qv-modal-' + nextDialogId++;
      const mask = h('div', { class: 'qv-mask' });
      let release = null;
      function close(confirm) {
        mask.remove();
        dialog.remove();
        release();
        resolve({ confirm: confirm, cancel: !confirm });
      }
      const dialog = h('div', {
        class: 'qv-modal', role: 'dialog', 'aria-modal': 'true',
        'aria-labelledby': args.title ? id + '-title' : null, 'aria-describedby': id + '-content',
        'aria-label': args.title ? null : 'Message'
      },
      args.title && h('div', { class: 'qv-modal-title', id: id + '-title', text: args.title }),
      h('div', { class: 'qv-modal-content', id: id + '-content', text: args.content || '' }),
      h('div', { class: 'qv-modal-buttons' },
        args.showCancel !== false && h('button', {
          class: 'qv-modal-button qv-modal-cancel', text: args.cancelText || 'Cancel',
          on: { click: function () { close(false); } }
        }),
        h('button', {
          class: 'qv-modal-button qv-modal-confirm', text: args.confirmText || 'OK',
          on: { click: function () { close(true); } }
        })));
      layer.appendChild(mask);
      layer.appendChild(dialog);
      // The first button, Cancel when there is one, has the focus: Enter
      // right away does the harmless thing.
      release = trapFocus(dialog, { onEscape: function () { close(false); } });
    });
  }

  function showActionSheet(args) {
    const items = Array.isArray(args.itemList) ? args.itemList : [];
    if (items.length === 0 || items.length > 6) {
      return Promise.reject(new Error('showActionSheet: itemList must hold 1 to 6 entries'));
    }
    return new Promise(function (resolve, reject) {
      let release = null;
      function close() { mask.remove(); sheet.remove(); release(); }
      function cancelled() { close(); reject(new Error('showActionSheet: cancelled')); }
      const mask = h('div', { class: 'qv-mask', on: { click: cancelled } });
      const sheet = h('div', { class: 'qv-actionsheet', role: 'dialog', 'aria-modal': 'true', 'aria-label': 'Actions' },
        items.map(function (text, i) {
          return h('button', {
            class: 'qv-actionsheet-item', text: String(text),
            on: { click: function () { close(); resolve({ tapIndex: i }); } }
          });
        }),
        h('button', { class: 'qv-actionsheet-item qv-actionsheet-cancel', text: 'Cancel', on: { click: cancelled } }));
      layer.appendChild(mask);
      layer.appendChild(sheet);
      release = trapFocus(sheet, { onEscape: cancelled });
    });
  }

  return { showToast: showToast, hideToast: hideToast, showModal: showModal, showActionSheet: showActionSheet };
}
