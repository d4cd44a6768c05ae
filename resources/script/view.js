// View-side runtime of every view page: renders the page's compiled template
// with the page's data into real DOM, patches it in place on every data
// change, delivers events to the service side, converts rpx and applies the
// app's and the page's styles.
//
// The pure parts (expressions, data paths, rpx, rendering and patching against
// a minimal DOM interface) are exported for node as well.
(function (root) {
  'use strict';

  // ---------------------------------------------------------------------------
  // Expressions of {{ }} bindings: a small, side-effect-free subset of
  // JavaScript, parsed once per source text and evaluated against a scope.

  const PUNCTUATORS = ['===', '!==', '==', '!=', '<=', '>=', '&&', '||',
    '<', '>', '+', '-', '*', '/', '%', '!', '?', ':', '.', ',', '(', ')', '[', ']'];

  function tokenize(source) {
    const tokens = [];
    let i = 0;
    while (i < source.length) {
      const c = source[i];
      if (/\s/.test(c)) { i++; continue; }
      if (/[0-9]/.test(c) || (c === '.' && /[0-9]/.test(source[i + 1] || ''))) {
        const m = /^(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?/.exec(source.slice(i));
        tokens.push({ type: 'num', value: Number(m[0]), at: i });
        i += m[0].length;
        continue;
      }
      if (/[A-Za-z_$]/.test(c)) {
        const m = /^[A-Za-z_$][A-Za-z0-9_$]*/.exec(source.slice(i));
        tokens.push({ type: 'name', value: m[0], at: i });
        i += m[0].length;
        continue;
      }
      if (c === '"' || c === "'") {
        let j = i + 1;
        let text = '';
        while (j < source.length && source[j] !== c) {
          if (source[j] === '\\' && j + 1 < source.length) {
            const e = source[j + 1];
            text += e === 'n' ? '\n' : e === 't' ? '\t' : e;
            j += 2;
          } else {
            text += source[j++];
          }
        }
        if (j >= source.length) throw new SyntaxError('unterminated string at ' + i + ' in "' + source + '"');
        tokens.push({ type: 'str', value: text, at: i });
        i = j + 1;
        continue;
      }
      const p = PUNCTUATORS.find(function (op) { return source.startsWith(op, i); });
      if (!p) throw new SyntaxError('unexpected "' + c + '" at ' + i + ' in "' + source + '"');
      tokens.push({ type: 'op', value: p, at: i });
      i += p.length;
    }
    return tokens;
  }

  const BINARY_PRECEDENCE = {
    '||': 1, '&&': 2, '==': 3, '!=': 3, '===': 3, '!==': 3,
    '<': 4, '<=': 4, '>': 4, '>=': 4, '+': 5, '-': 5, '*': 6, '/': 6, '%': 6
  };

  function parseExpression(source) {
    const tokens = tokenize(source);
    let pos = 0;
    function peek(value) {
      const t = tokens[pos];
      return t && t.type === 'op' && t.value === value;
    }
    function expect(value) {
      if (!peek(value)) fail('expected "' + value + '"');
      pos++;
    }
    function fail(what) {
      const t = tokens[pos];
      throw new SyntaxError(what + (t ? ' at ' + t.at : ' at the end') + ' in "' + source + '"');
    }
    function primary() {
      const t = tokens[pos++];
      if (!t) fail('expected a value');
      if (t.type === 'num' || t.type === 'str') return { k: 'lit', v: t.value };
      if (t.type === 'name') {
        if (t.value === 'true') return { k: 'lit', v: true };
        if (t.value === 'false') return { k: 'lit', v: false };
        if (t.value === 'null') return { k: 'lit', v: null };
        if (t.value === 'undefined') return { k: 'lit', v: undefined };
        return { k: 'name', v: t.value };
      }
      if (t.value === '(') {
        const inner = conditional();
        expect(')');
        return inner;
      }
      if (t.value === '[') {
        const items = [];
        while (!peek(']')) {
          items.push(conditional());
          if (!peek(']')) expect(',');
        }
        pos++;
        return { k: 'array', items: items };
      }
      pos--;
      return fail('unexpected "' + t.value + '"');
    }
    function member() {
      let node = primary();
      for (;;) {
        if (peek('.')) {
          pos++;
          const t = tokens[pos++];
          if (!t || t.type !== 'name') fail('expected a member name');
          node = { k: 'get', obj: node, key: { k: 'lit', v: t.value } };
        } else if (peek('[')) {
          pos++;
          const key = conditional();
          expect(']');
          node = { k: 'get', obj: node, key: key };
        } else if (peek('(')) {
          fail('calls are not allowed');
        } else {
          return node;
        }
      }
    }
    function unary() {
      if (peek('!') || peek('-') || peek('+')) {
        const op = tokens[pos++].value;
        return { k: 'unary', op: op, arg: unary() };
      }
      return member();
    }
    function binary(minPrecedence) {
      let left = unary();
      for (;;) {
        const t = tokens[pos];
        const precedence = t && t.type === 'op' ? BINARY_PRECEDENCE[t.value] : undefined;
        if (precedence === undefined || precedence < minPrecedence) return left;
        pos++;
        left = { k: 'binary', op: t.value, left: left, right: binary(precedence + 1) };
      }
    }
    function conditional() {
      const test = binary(1);
      if (!peek('?')) return test;
      pos++;
      const yes = conditional();
      expect(':');
      return { k: 'cond', test: test, yes: yes, no: conditional() };
    }
    const tree = conditional();
    if (pos < tokens.length) fail('unexpected "' + tokens[pos].value + '"');
    return tree;
  }

  function evaluate(node, scope) {
    switch (node.k) {
      case 'lit': return node.v;
      case 'name': return scope == null ? undefined : scope[node.v];
      case 'array': return node.items.map(function (item) { return evaluate(item, scope); });
      case 'get': {
        const obj = evaluate(node.obj, scope);
        if (obj == null) return undefined;
        const key = evaluate(node.key, scope);
        // Only own data and lengths: no reaching into prototypes.
        if (key === 'length' && (typeof obj === 'string' || Array.isArray(obj))) return obj.length;
        return Object.prototype.hasOwnProperty.call(obj, key) ? obj[key] : undefined;
      }
      case 'unary': {
        const v = evaluate(node.arg, scope);
        return node.op === '!' ? !v : node.op === '-' ? -v : +v;
      }
      case 'binary': {
        if (node.op === '&&') return evaluate(node.left, scope) && evaluate(node.right, scope);
        if (node.op === '||') return evaluate(node.left, scope) || evaluate(node.right, scope);
        const a = evaluate(node.left, scope);
        const b = evaluate(node.right, scope);
        switch (node.op) {
          case '+': return a + b;
          case '-': return a - b;
          case '*': return a * b;
          case '/': return a / b;
          case '%': return a % b;
          case '<': return a < b;
          case '<=': return a <= b;
          case '>': return a > b;
          case '>=': return a >= b;
          case '==': return a == b; // eslint-disable-line eqeqeq
          case '!=': return a != b; // eslint-disable-line eqeqeq
          case '===': return a === b;
          case '!==': return a !== b;
        }
        break;
      }
      case 'cond':
        return evaluate(node.test, scope) ? evaluate(node.yes, scope) : evaluate(node.no, scope);
    }
    throw new Error('unknown expression node ' + node.k);
  }

  const expressionCache = new Map();

  // Evaluates one expression source; a faulty expression is reported once
  // and yields undefined, so one bad binding does not blank the page.
  function evaluateSource(source, scope) {
    let tree = expressionCache.get(source);
    if (tree === undefined) {
      try {
        tree = parseExpression(source);
      } catch (error) {
        tree = null;
        reportError('in {{' + source + '}}: ' + error.message);
      }
      expressionCache.set(source, tree);
    }
    return tree === null ? undefined : evaluate(tree, scope);
  }

  // A binding value: a string, or a list of strings and {expr} parts. A list
  // of exactly one expression keeps the expression's value and type.
  function bindingValue(parts, scope) {
    if (typeof parts === 'string') return parts;
    if (parts.length === 1 && typeof parts[0] !== 'string') return evaluateSource(parts[0].expr, scope);
    let text = '';
    for (const part of parts) {
      if (typeof part === 'string') {
        text += part;
      } else {
        const v = evaluateSource(part.expr, scope);
        if (v != null) text += typeof v === 'object' ? JSON.stringify(v) : String(v);
      }
    }
    return text;
  }

  function reportError(message) {
    if (typeof console !== 'undefined') console.error('[qv view] ' + message);
  }

  // ---------------------------------------------------------------------------
  // Data patches: the service sends [segments, value] pairs, segments being
  // member names and array indices.

  function setBySegments(data, segments, value) {
    let target = data;
    for (let i = 0; i < segments.length - 1; i++) {
      const key = segments[i];
      if (target[key] === null || typeof target[key] !== 'object') {
        target[key] = typeof segments[i + 1] === 'number' ? [] : {};
      }
      target = target[key];
    }
    target[segments[segments.length - 1]] = value;
  }

  function applyPatch(data, patch) {
    for (const [segments, value] of patch) {
      if (isUnsafeSegments(segments)) continue;
      setBySegments(data, segments, value);
    }
    return data;
  }

  function isUnsafeSegments(segments) {
    return segments.length === 0 || segments.some(function (s) {
      return s === '__proto__' || s === 'constructor' || s === 'prototype';
    });
  }

  // ---------------------------------------------------------------------------
  // rpx: 750 rpx is the frame's full width.

  const RPX_PATTERN = /(-?(?:\d+\.?\d*|\.\d+))rpx\b/g;

  function rpxToPx(rpx, width) {
    const px = rpx * width / 750;
    if (px !== 0 && Math.abs(px) < 1) return px < 0 ? -1 : 1; // hairlines stay visible
    return Math.round(px * 1000) / 1000;
  }

  function convertRpx(css, width) {
    return String(css).replace(RPX_PATTERN, function (all, number) {
      return rpxToPx(Number(number), width) + 'px';
    });
  }

  // ---------------------------------------------------------------------------
  // Rendering: template tree + data -> virtual nodes.
  //
  // A virtual element: {tag, el, key, attrs, props, events, dataset, nav,
  // children}; a virtual text: {text, el}. Blocks dissolve into their parent.

  const HTML_TAG = {
    view: 'div', text: 'span', image: 'img', button: 'button', input: 'input',
    switch: 'input', navigator: 'a', 'scroll-view': 'div', icon: 'i'
  };

  function render(nodes, scope, options) {
    const out = [];
    renderList(nodes, scope, out, '', options || {});
    return out;
  }

  function renderList(nodes, scope, out, keyPrefix, options) {
    let chainTaken = false;
    for (let i = 0; i < nodes.length; i++) {
      const node = nodes[i];
      if (node.for !== undefined) {
        // A condition on a repeated element is tested for each item.
        chainTaken = false;
        renderRepeated(node, scope, out, keyPrefix + i + '/', options);
        continue;
      }
      if (node.elif !== undefined || node.else) {
        if (chainTaken) continue;
        if (node.elif !== undefined && !evaluateSource(node.elif, scope)) continue;
        chainTaken = true;
      } else if (node.if !== undefined) {
        chainTaken = Boolean(evaluateSource(node.if, scope));
        if (!chainTaken) continue;
      }
      renderOne(node, scope, out, keyPrefix + i, null, options);
    }
  }

  function renderRepeated(node, scope, out, keyPrefix, options) {
    let items = evaluateSource(node.for, scope);
    let indices;
    if (typeof items === 'number') {
      items = Array.from({ length: Math.max(0, Math.floor(items)) }, function (_, n) { return n; });
    }
    if (Array.isArray(items)) {
      indices = items.map(function (_, n) { return n; });
    } else if (items && typeof items === 'object') {
      indices = Object.keys(items);
    } else {
      return;
    }
    const itemName = node.item || 'item';
    const indexName = node.index || 'index';
    for (const index of indices) {
      const item = items[index];
      const itemScope = Object.create(scope);
      itemScope[itemName] = item;
      itemScope[indexName] = index;
      if (node.if !== undefined && !evaluateSource(node.if, itemScope)) continue;
      let key = null;
      if (node.key) {
        const k = node.key === '*this' ? item : item != null ? item[node.key] : undefined;
        if (k !== undefined && k !== null) key = 'k:' + String(k);
      }
      renderOne(node, itemScope, out, keyPrefix + (key || 'i:' + index), key, options);
    }
  }

  function renderOne(node, scope, out, identity, key, options) {
    if (node.text !== undefined) {
      const v = bindingValue(node.text, scope);
      out.push({ text: v == null ? '' : typeof v === 'object' ? JSON.stringify(v) : String(v) });
      return;
    }
    if (node.tag === 'block') {
      const start = out.length;
      renderList(node.children || [], scope, out, identity + '.', options);
      if (key) {
        for (let i = start; i < out.length; i++) if (out[i].tag) out[i].key = key + ':' + (i - start);
      }
      return;
    }
    const vnode = {
      tag: node.tag, key: key, attrs: {}, props: {}, events: node.events || null,
      dataset: {}, nav: null, children: null
    };
    const classes = ['qv-' + node.tag];
    const styles = [];
    const attrs = node.attrs || {};
    for (const name of Object.keys(attrs)) {
      const value = bindingValue(attrs[name], scope);
      if (name.startsWith('data-')) {
        vnode.dataset[camelCase(name.slice(5))] = value;
        vnode.attrs[name] = value == null ? '' : String(value);
      } else if (name === 'class') {
        if (value) classes.push(String(value));
      } else if (name === 'style') {
        if (value) styles.push(convertRpx(value, options.width || 375));
      } else if (name === 'hidden') {
        vnode.props.hidden = isTrue(value);
      } else {
        componentAttribute(node.tag, name, value, vnode, classes, styles);
      }
    }
    vnode.attrs.class = classes.join(' ');
    if (styles.length) vnode.attrs.style = styles.join(';');
    vnode.children = [];
    renderList(node.children || [], scope, vnode.children, '', options);
    out.push(vnode);
  }

  // Attributes whose meaning depends on the component.
  function componentAttribute(tag, name, value, vnode, classes, styles) {
    const text = value == null ? '' : String(value);
    switch (tag + ' ' + name) {
      case 'image src': vnode.attrs.src = text; return;
      case 'image mode': classes.push('qv-image-' + text); return;
      case 'button type': classes.push('qv-button-' + text); return;
      case 'button size': classes.push('qv-button-' + text); return;
      case 'button disabled': case 'input disabled': case 'switch disabled':
        vnode.props.disabled = isTrue(value); return;
      case 'input value': vnode.props.value = text; return;
      case 'input type': vnode.attrs.type = text === 'number' ? 'number' : text === 'password' ? 'password' : 'text'; return;
      case 'input maxlength': vnode.attrs.maxlength = text; return;
      case 'switch checked': vnode.props.checked = isTrue(value); return;
      case 'navigator url': vnode.nav = Object.assign(vnode.nav || {}, { url: text }); vnode.attrs.href = 'javascript:void 0'; return;
      case 'navigator open-type': vnode.nav = Object.assign(vnode.nav || {}, { openType: text }); return;
      case 'navigator delta': vnode.nav = Object.assign(vnode.nav || {}, { delta: Number(text) || 1 }); return;
      case 'scroll-view scroll-x': if (isTrue(value)) classes.push('qv-scroll-x'); return;
      case 'scroll-view scroll-y': if (isTrue(value)) classes.push('qv-scroll-y'); return;
      case 'icon type': classes.push('qv-icon-' + text); return;
      case 'icon size': styles.push('font-size:' + (Number(text) || 23) + 'px'); return;
      case 'icon color': styles.push('color:' + text); return;
    }
    vnode.attrs[name] = text;
  }

  function isTrue(value) {
    return value === true || value === 'true' || value === '';
  }

  function camelCase(name) {
    return name.replace(/-([a-z])/g, function (_, c) { return c.toUpperCase(); });
  }

  // ---------------------------------------------------------------------------
  // Patching: brings the children of a real parent from the old virtual list
  // to the new one, reusing elements wherever the tag (and key) match.

  function createNode(vnode, doc) {
    if (vnode.tag === undefined) {
      vnode.el = doc.createTextNode(vnode.text);
      return vnode.el;
    }
    const el = doc.createElement(HTML_TAG[vnode.tag] || 'div');
    if (vnode.tag === 'switch') el.setAttribute('type', 'checkbox');
    vnode.el = el;
    updateElement(el, null, vnode);
    patchChildren(el, [], vnode.children, doc);
    return el;
  }

  function updateElement(el, old, vnode) {
    const oldAttrs = old ? old.attrs : {};
    for (const name of Object.keys(oldAttrs)) {
      if (!(name in vnode.attrs)) el.removeAttribute(name);
    }
    for (const name of Object.keys(vnode.attrs)) {
      if (oldAttrs[name] !== vnode.attrs[name]) el.setAttribute(name, vnode.attrs[name]);
    }
    const oldProps = old ? old.props : {};
    for (const name of Object.keys(oldProps)) {
      if (!(name in vnode.props)) el[name] = name === 'value' ? '' : false;
    }
    for (const name of Object.keys(vnode.props)) {
      if (name === 'value' && isEchoOfTyping(el, vnode.props.value)) continue;
      // Compare with the element itself: the user may have typed since.
      if (el[name] !== vnode.props[name]) el[name] = vnode.props[name];
    }
    el.__qv = vnode;
  }

  // A page that stores every keystroke sends each typed value back. Writing
  // such an echo into a field the user has typed further into would undo
  // the newer keystrokes, so values the user typed are recorded (see
  // dispatchDomEvent) and an echo of one of them is not written.
  function rememberTyped(el, value) {
    const typed = el.__qvTyped || (el.__qvTyped = []);
    typed.push(value);
    if (typed.length > 50) typed.shift();
  }

  function isEchoOfTyping(el, value) {
    const typed = el.__qvTyped;
    if (!typed) return false;
    const at = typed.lastIndexOf(value);
    if (at < 0) {
      typed.length = 0;
      return false;
    }
    typed.splice(0, at + 1);
    return true;
  }

  function sameKind(a, b) {
    if (a.tag === undefined || b.tag === undefined) return a.tag === b.tag;
    return a.tag === b.tag && a.key === b.key;
  }

  function patchChildren(parent, oldList, newList, doc) {
    const keyed = new Map();
    const unkeyed = [];
    for (const old of oldList) {
      if (old.key) keyed.set(old.tag + '\u0000' + old.key, old);
      else unkeyed.push(old);
    }
    const used = new Set();
    let scan = 0;
    for (const vnode of newList) {
      let match = null;
      if (vnode.key) {
        match = keyed.get(vnode.tag + '\u0000' + vnode.key) || null;
      } else {
        // Unkeyed nodes pair up in order, skipping old nodes of another kind.
        for (let j = scan; j < unkeyed.length; j++) {
          if (!used.has(unkeyed[j]) && sameKind(unkeyed[j], vnode)) {
            match = unkeyed[j];
            scan = j + 1;
            break;
          }
        }
      }
      if (match && !used.has(match)) {
        used.add(match);
        vnode.el = match.el;
        if (vnode.tag === undefined) {
          if (match.text !== vnode.text) vnode.el.nodeValue = vnode.text;
        } else {
          updateElement(vnode.el, match, vnode);
          patchChildren(vnode.el, match.children, vnode.children, doc);
        }
      } else {
        createNode(vnode, doc);
      }
    }
    for (const old of oldList) {
      if (!used.has(old) && old.el && old.el.parentNode === parent) parent.removeChild(old.el);
    }
    for (let i = 0; i < newList.length; i++) {
      const el = newList[i].el;
      const current = parent.childNodes[i];
      if (current !== el) parent.insertBefore(el, current || null);
    }
  }

  // ---------------------------------------------------------------------------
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
    for (let el = startEl; el; el = el.parentNode) {
      const vnode = el.__qv;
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

  // ---------------------------------------------------------------------------
  // The page in the browser.

  const state = {
    templates: {},
    appStyle: '',
    pageStyle: '',
    data: {},
    tree: [],
    rootEl: null,
    rendered: false,
    bridge: null,
    outbox: [],
    styleEl: null
  };

  function frameWidth() {
    return root.innerWidth || (root.document && root.document.documentElement.clientWidth) || 375;
  }

  function send(message) {
    if (state.bridge) state.bridge.send(message);
    else state.outbox.push(message);
  }

  function applyStyles() {
    const doc = root.document;
    if (!state.styleEl) {
      state.styleEl = doc.createElement('style');
      state.styleEl.setAttribute('data-qv', 'page');
      doc.head.appendChild(state.styleEl);
    }
    state.styleEl.textContent = convertRpx(state.appStyle + '\n' + state.pageStyle, frameWidth());
  }

  // The page template names the page "/pages/x/x"; the compiled templates
  // are keyed like app.json, without the leading "/".
  function pagePath() {
    return String(root.__path__ || '').replace(/^\/+/, '');
  }

  function renderPage() {
    const template = state.templates[pagePath()];
    if (!template || !state.rootEl) return;
    const tree = render(template, state.data, { width: frameWidth() });
    patchChildren(state.rootEl, state.tree, tree, root.document);
    state.tree = tree;
  }

  function onMessage(message) {
    if (!message || message.sdkName !== 'setData') return;
    if (message.reset) state.data = {};
    applyPatch(state.data, message.patch || []);
    renderPage();
    if (!state.rendered) {
      state.rendered = true;
      send({ sdkName: 'viewRendered' });
    }
  }

  function dispatchDomEvent(domEvent, type) {
    const reached = collectHandlers(domEvent.target, type);
    let detail = {};
    const vnode = domEvent.target && domEvent.target.__qv;
    if (vnode && vnode.tag === 'input') {
      detail = { value: domEvent.target.value };
      if (type === 'input' && reached.length > 0) rememberTyped(domEvent.target, domEvent.target.value);
    }
    if (vnode && vnode.tag === 'switch') detail = { value: domEvent.target.checked };
    for (const hit of reached) {
      send({ sdkName: 'viewEvent', handler: hit.handler, event: eventPayload(type, hit.targetNode, hit.vnode, detail) });
    }
    if (type === 'tap') {
      for (let el = domEvent.target; el; el = el.parentNode) {
        if (el.__qv && el.__qv.nav) {
          domEvent.preventDefault();
          const nav = el.__qv.nav;
          send({ sdkName: 'viewNavigate', url: nav.url || '', openType: nav.openType || 'navigate', delta: nav.delta || 1 });
          break;
        }
      }
    }
  }

  function boot() {
    const doc = root.document;
    root.__qvView__ = {
      defineTemplates: function (templates) { Object.assign(state.templates, templates); },
      setAppStyle: function (css) { state.appStyle = css; },
      setPageStyle: function (css) { state.pageStyle = css; },
      // New styles for the page on screen, which keeps its data and input.
      restyle: function (appCss, pageCss) {
        state.appStyle = String(appCss);
        state.pageStyle = String(pageCss);
        if (state.styleEl) applyStyles();
      }
    };
    (root.__qvOnBridge__ = root.__qvOnBridge__ || []).push(function (bridge) {
      state.bridge = bridge;
      state.outbox.splice(0).forEach(function (m) { bridge.send(m); });
      bridge.onMessage(onMessage);
    });
    if (root.ViewBridge) root.__qvOnBridge__.pop()(root.ViewBridge);

    doc.addEventListener('click', function (e) { dispatchDomEvent(e, 'tap'); });
    doc.addEventListener('input', function (e) { dispatchDomEvent(e, 'input'); });
    doc.addEventListener('change', function (e) { dispatchDomEvent(e, 'change'); });
    root.addEventListener('resize', function () {
      if (typeof root.resizeQvss === 'function') root.resizeQvss(frameWidth(), root.devicePixelRatio);
      applyStyles();
      renderPage();
    });

    doc.addEventListener('DOMContentLoaded', function () {
      const base = doc.createElement('style');
      base.setAttribute('data-qv', 'base');
      base.textContent = BASE_CSS;
      doc.head.insertBefore(base, doc.head.firstChild);
      const components = doc.createElement('link');
      components.rel = 'stylesheet';
      components.href = '/css/app.css';
      doc.head.insertBefore(components, base.nextSibling);
      applyStyles();
      state.rootEl = doc.body.querySelector('div') || doc.body.appendChild(doc.createElement('div'));
      state.rootEl.className = 'qv-page';
      if (!state.templates[pagePath()]) reportError('no template for page ' + pagePath());
      send({ sdkName: 'viewReady' });
    });
  }

  // The reset of every view; resources/css/base.css holds the same text.
  const BASE_CSS = [
    'html, body { margin: 0; padding: 0; }',
    'body { font-family: -apple-system, "Helvetica Neue", Arial, sans-serif; font-size: 16px;',
    '  line-height: 1.5; color: #333; background: #fff; -webkit-tap-highlight-color: transparent; }',
    '*, *::before, *::after { box-sizing: border-box; }',
    '.qv-page { min-height: 100vh; }',
    '.qv-view, .qv-scroll-view { display: block; }',
    '.qv-text { display: inline; white-space: pre-wrap; }',
    '[hidden] { display: none !important; }',
    ''
  ].join('\n');

  const api = {
    tokenize: tokenize,
    parseExpression: parseExpression,
    evaluate: evaluate,
    evaluateSource: evaluateSource,
    bindingValue: bindingValue,
    setBySegments: setBySegments,
    applyPatch: applyPatch,
    rpxToPx: rpxToPx,
    convertRpx: convertRpx,
    render: render,
    patchChildren: patchChildren,
    rememberTyped: rememberTyped,
    collectHandlers: collectHandlers,
    BASE_CSS: BASE_CSS
  };
  if (typeof module !== 'undefined' && module.exports) module.exports = api;
  if (root.document && root.addEventListener) boot();
})(typeof window !== 'undefined' ? window : globalThis);
