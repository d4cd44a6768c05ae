// Toast, loading, modal dialog and action sheet, drawn over the pages.

function createOverlays(h, layer) {
  let toastTimer = null;

  function showToast(args, loading) {
    hideToast();
    const icon = loading || args.icon === 'loading' ? 'qv-toast-icon qv-loading'
      : args.icon !== 'none' ? 'qv-toast-icon qv-icon-success-no-circle' : null;
    layer.appendChild(h('div', {
      class: 'qv-toast-mask' + (loading ? ' qv-toast-mask-blocking' : ''),
      'data-kind': loading ? 'loading' : 'toast'
    }, h('div', { class: 'qv-toast' + (args.icon === 'none' && !loading ? ' qv-toast-text' : '') },
      icon && h('i', { class: icon }),
      h('p', { class: 'qv-toast-content', text: args.title || '' }))));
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
      const mask = h('div', { class: 'qv-mask' });
      function close(confirm) {
        mask.remove();
        dialog.remove();
        resolve({ confirm: confirm, cancel: !confirm });
      }
      const dialog = h('div', { class: 'qv-modal', role: 'dialog' },
        args.title && h('div', { class: 'qv-modal-title', text: args.title }),
        h('div', { class: 'qv-modal-content', text: args.content || '' }),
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
    });
  }

  function showActionSheet(args) {
    const items = Array.isArray(args.itemList) ? args.itemList : [];
    if (items.length === 0 || items.length > 6) {
      return Promise.reject(new Error('showActionSheet: itemList must hold 1 to 6 entries'));
    }
    return new Promise(function (resolve, reject) {
      function close() { mask.remove(); sheet.remove(); }
      function cancelled() { close(); reject(new Error('showActionSheet: cancelled')); }
      const mask = h('div', { class: 'qv-mask', on: { click: cancelled } });
      const sheet = h('div', { class: 'qv-actionsheet' },
        items.map(function (text, i) {
          return h('button', {
            class: 'qv-actionsheet-item', text: String(text),
            on: { click: function () { close(); resolve({ tapIndex: i }); } }
          });
        }),
        h('button', { class: 'qv-actionsheet-item qv-actionsheet-cancel', text: 'Cancel', on: { click: cancelled } }));
      layer.appendChild(mask);
      layer.appendChild(sheet);
    });
  }

  return { showToast: showToast, hideToast: hideToast, showModal: showModal, showActionSheet: showActionSheet };
}
