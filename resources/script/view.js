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
    switch: 'input', navigator: 'a', 'scroll-view': 'div', icon: 'i', slot: 'slot'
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
    if (node.tag === 'block' || node.tag === 'template') {
      const start = out.length;
      if (node.tag === 'block') renderList(node.children || [], scope, out, identity + '.', options);
      else renderTemplateUse(node, scope, out, identity, options);
      if (key) {
        for (let i = start; i < out.length; i++) if (out[i].tag) out[i].key = key + ':' + (i - start);
      }
      return;
    }
    const vnode = {
      tag: node.tag, key: key, attrs: {}, props: {}, events: node.events || null,
      dataset: {}, nav: null, children: null, owner: options.owner || 0
    };
    if (node.component) {
      vnode.component = node.component;
      vnode.properties = {};
    }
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
      } else if (node.component && name !== 'id' && name !== 'slot') {
        vnode.properties[camelCase(name)] = value;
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

  // <template is="name" data="{{...item, n: 1}}"/>: the named template,
  // rendered with the data object as its whole scope.
  function renderTemplateUse(node, scope, out, identity, options) {
    const name = bindingValue(node.is, scope);
    const templates = options.templates || {};
    if (!Object.prototype.hasOwnProperty.call(templates, name)) {
      reportError('no template named "' + name + '"');
      return;
    }
    renderList(templates[name], templateData(node.data, scope), out, identity + '#' + name + '.', options);
  }

  function templateData(entries, scope) {
    const data = {};
    for (const entry of entries || []) {
      if (entry.spread !== undefined) {
        const value = evaluateSource(entry.spread, scope);
        if (value && typeof value === 'object') {
          for (const k of Object.keys(value)) if (!isReservedName(k)) data[k] = value[k];
        }
      } else if (!isReservedName(entry.name)) {
        data[entry.name] = evaluateSource(entry.expr, scope);
      }
    }
    return data;
  }

  function isReservedName(name) {
    return name === '__proto__' || name === 'constructor' || name === 'prototype';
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
    if (vnode.component && hooks.mountComponent) hooks.mountComponent(el, vnode);
    return el;
  }

  // What the page in the browser does for custom components: an element
  // is only their host, filled by the component's own rendering.
  const hooks = { mountComponent: null, updateComponent: null, releaseComponent: null };

  // Lets go of the components of a subtree that leaves the page.
  function releaseTree(vnode) {
    if (vnode.component && hooks.releaseComponent) hooks.releaseComponent(vnode);
    if (vnode.children) vnode.children.forEach(releaseTree);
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
          if (vnode.component && hooks.updateComponent) hooks.updateComponent(match, vnode);
        }
      } else {
        createNode(vnode, doc);
      }
    }
    for (const old of oldList) {
      if (used.has(old)) continue;
      releaseTree(old);
      if (old.el && old.el.parentNode === parent) parent.removeChild(old.el);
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
    for (let el = startEl; el; el = el.parentNode || el.host) {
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
    styleEl: null,
    namedTemplates: {},
    components: {},
    instances: new Map(), // component id -> instance
    nextInstanceId: 1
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
    const tree = render(template, state.data, { width: frameWidth(), templates: state.namedTemplates[pagePath()] });
    patchChildren(state.rootEl, state.tree, tree, root.document);
    state.tree = tree;
  }

  // ---------------------------------------------------------------------------
  // Custom components: each instance renders its own template with its own
  // data into the shadow root of its host element, so that page styles stay
  // out (CSS custom properties are inherited through) and the host's
  // children fill its <slot> elements. The service runs its script.

  function componentStyle(definition) {
    return BASE_CSS + ':host { display: block; }\n' + convertRpx(definition.style || '', frameWidth());
  }

  function mountComponent(el, vnode) {
    const doc = root.document;
    const definition = state.components[vnode.component];
    if (!definition || !el.attachShadow) {
      reportError('no component ' + vnode.component);
      return;
    }
    const shadow = el.attachShadow({ mode: 'open' });
    const sheet = doc.createElement('link');
    sheet.rel = 'stylesheet';
    sheet.href = '/css/app.css';
    const style = doc.createElement('style');
    style.textContent = componentStyle(definition);
    const container = doc.createElement('div');
    container.style.display = 'contents';
    shadow.appendChild(sheet);
    shadow.appendChild(style);
    shadow.appendChild(container);
    // change events stay inside the shadow root they start in.
    shadow.addEventListener('change', function (e) { dispatchDomEvent(e, 'change'); });
    const instance = {
      id: state.nextInstanceId++, definition: definition, shadow: shadow, style: style,
      container: container, data: {}, tree: [], rendered: false
    };
    state.instances.set(instance.id, instance);
    vnode.instance = instance.id;
    send({
      sdkName: 'componentCreate', componentId: instance.id, owner: vnode.owner, path: vnode.component,
      properties: vnode.properties, events: vnode.events || {},
      host: { id: vnode.attrs.id || '', dataset: vnode.dataset }
    });
  }

  // New property values reach the component's script, which decides what
  // its template shows.
  function updateComponent(old, vnode) {
    vnode.instance = old.instance;
    if (!vnode.instance) return;
    const changed = {};
    let any = false;
    for (const name of Object.keys(vnode.properties)) {
      if (JSON.stringify(vnode.properties[name]) !== JSON.stringify(old.properties[name])) {
        changed[name] = vnode.properties[name];
        any = true;
      }
    }
    if (any) send({ sdkName: 'componentProps', componentId: vnode.instance, properties: changed });
  }

  function releaseComponent(vnode) {
    const instance = state.instances.get(vnode.instance);
    if (!instance) return;
    state.instances.delete(instance.id);
    instance.tree.forEach(releaseTree);
    send({ sdkName: 'componentDetach', componentId: instance.id });
  }

  function renderComponent(instance) {
    const tree = render(instance.definition.tree || [], instance.data, {
      width: frameWidth(), templates: instance.definition.templates, owner: instance.id
    });
    patchChildren(instance.container, instance.tree, tree, root.document);
    instance.tree = tree;
  }

  function onComponentData(message) {
    const instance = state.instances.get(message.componentId);
    if (!instance) return;
    if (message.reset) instance.data = {};
    applyPatch(instance.data, message.patch || []);
    renderComponent(instance);
    if (!instance.rendered) {
      instance.rendered = true;
      send({ sdkName: 'componentReady', componentId: instance.id });
    }
  }

  // ---------------------------------------------------------------------------
  // Calls of the service into the page: scrolling, pull-down refresh and
  // selector queries, each answered with viewCallResult.

  function scrollTop() {
    const doc = root.document;
    return root.scrollY || (doc.documentElement && doc.documentElement.scrollTop) || 0;
  }

  function scrollPageTo(top, duration) {
    const from = scrollTop();
    const ms = duration === undefined ? 300 : Math.max(0, Number(duration) || 0);
    if (ms === 0 || typeof root.requestAnimationFrame !== 'function') {
      root.scrollTo(0, top);
      return Promise.resolve({});
    }
    return new Promise(function (resolve) {
      const start = Date.now();
      (function step() {
        const t = Math.min(1, (Date.now() - start) / ms);
        const eased = t < 0.5 ? 2 * t * t : 1 - Math.pow(-2 * t + 2, 2) / 2;
        root.scrollTo(0, from + (top - from) * eased);
        if (t < 1) root.requestAnimationFrame(step);
        else resolve({});
      })();
    });
  }

  function describeElement(el, fields) {
    const vnode = el.__qv || { attrs: {}, dataset: {} };
    const out = { id: vnode.attrs.id || '', dataset: vnode.dataset || {} };
    if (fields === 'scroll') {
      out.scrollLeft = el.scrollLeft;
      out.scrollTop = el.scrollTop;
      out.scrollWidth = el.scrollWidth;
      out.scrollHeight = el.scrollHeight;
    } else {
      const r = el.getBoundingClientRect();
      Object.assign(out, { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height });
    }
    return out;
  }

  function runSelectorQuery(args) {
    const doc = root.document;
    const instance = args.componentId ? state.instances.get(args.componentId) : null;
    if (args.componentId && !instance) throw new Error('createSelectorQuery: the component is gone');
    const scope = instance ? instance.container : state.rootEl;
    return (args.requests || []).map(function (request) {
      if (request.viewport) {
        return {
          id: '', dataset: {}, scrollLeft: root.scrollX || 0, scrollTop: scrollTop(),
          scrollWidth: doc.documentElement.scrollWidth, scrollHeight: doc.documentElement.scrollHeight,
          width: root.innerWidth, height: root.innerHeight
        };
      }
      let found;
      try {
        found = Array.from(scope.querySelectorAll(String(request.selector)));
      } catch (error) {
        throw new Error('createSelectorQuery: "' + request.selector + '" is not a valid selector');
      }
      const described = found.map(function (el) { return describeElement(el, request.fields); });
      return request.all ? described : (described[0] || null);
    });
  }

  const viewCalls = {
    pageScrollTo: function (args) { return scrollPageTo(Number(args.scrollTop) || 0, args.duration); },
    stopPullDownRefresh: function () { if (state.pull) state.pull.stop(); },
    startPullDownRefresh: function () { if (state.pull) state.pull.start(); },
    selectorQuery: runSelectorQuery
  };

  function answerViewCall(message) {
    Promise.resolve().then(function () {
      const fn = viewCalls[message.call];
      if (!fn) throw new Error('unknown view call "' + message.call + '"');
      return fn(message.args || {});
    }).then(function (result) {
      send({ sdkName: 'viewCallResult', callbackId: message.callbackId, ok: true, result: result === undefined ? {} : result });
    }, function (error) {
      send({ sdkName: 'viewCallResult', callbackId: message.callbackId, ok: false, error: error.message });
    });
  }

  // ---------------------------------------------------------------------------
  // Page events: scrolling, reaching the bottom, pulling down to refresh.

  // The page's window settings, the app's completed by the page's own.
  function pageWindow() {
    try {
      const shared = (root.parent.__qvConfig__ && root.parent.__qvConfig__.window) || {};
      const own = (shared.pages && shared.pages[pagePath()]) || {};
      return Object.assign({}, shared, own);
    } catch (error) {
      return (root.__qvConfig && root.__qvConfig.window) || {};
    }
  }

  // Follows one drag by touch or mouse: start(x, y) says whether to follow
  // it, then move(dx, dy, event) and end(dx, dy).
  function trackDrag(el, handlers) {
    const doc = root.document;
    let origin = null;
    function begin(x, y, event) {
      if (handlers.start(x, y, event) === false) return false;
      origin = { x: x, y: y, dx: 0, dy: 0 };
      return true;
    }
    function move(x, y, event) {
      if (!origin) return;
      origin.dx = x - origin.x;
      origin.dy = y - origin.y;
      handlers.move(origin.dx, origin.dy, event);
    }
    function finish() {
      if (!origin) return;
      const done = origin;
      origin = null;
      handlers.end(done.dx, done.dy);
    }
    el.addEventListener('touchstart', function (e) {
      if (e.touches.length === 1) begin(e.touches[0].clientX, e.touches[0].clientY, e);
    }, { passive: true });
    el.addEventListener('touchmove', function (e) {
      if (origin && e.touches.length === 1) move(e.touches[0].clientX, e.touches[0].clientY, e);
    }, { passive: false });
    el.addEventListener('touchend', finish);
    el.addEventListener('touchcancel', finish);
    el.addEventListener('mousedown', function (e) {
      if (e.button !== 0 || !begin(e.clientX, e.clientY, e)) return;
      const onMove = function (m) { move(m.clientX, m.clientY, m); };
      const onUp = function () {
        doc.removeEventListener('mousemove', onMove);
        doc.removeEventListener('mouseup', onUp);
        finish();
      };
      doc.addEventListener('mousemove', onMove);
      doc.addEventListener('mouseup', onUp);
    });
  }

  // A drag that moved the pointer is no tap: the click that ends it is
  // swallowed before it reaches the page.
  function swallowNextClick() {
    const doc = root.document;
    const swallow = function (e) {
      e.stopPropagation();
      e.preventDefault();
    };
    doc.addEventListener('click', swallow, { capture: true, once: true });
    setTimeout(function () { doc.removeEventListener('click', swallow, { capture: true }); }, 0);
  }

  const PULL_TRIGGER = 50;
  const PULL_MAX = 90;

  function createPullDownRefresh(doc, page, onRefresh) {
    const win = pageWindow();
    const indicator = doc.createElement('div');
    indicator.className = 'qv-pull-refresh' + (win.backgroundTextStyle === 'light' ? ' qv-pull-refresh-light' : '');
    indicator.style.backgroundColor = win.backgroundColor || '';
    for (let i = 0; i < 3; i++) indicator.appendChild(doc.createElement('span')).className = 'qv-pull-dot';
    doc.body.insertBefore(indicator, doc.body.firstChild);
    let offset = 0;
    let refreshing = false;
    function place(px, animated) {
      offset = px;
      const transition = animated ? 'transform 0.25s, height 0.25s' : 'none';
      page.style.transition = transition;
      indicator.style.transition = transition;
      page.style.transform = px ? 'translateY(' + px + 'px)' : '';
      indicator.style.height = px + 'px';
      indicator.classList.toggle('qv-pull-refresh-ready', px >= PULL_TRIGGER);
    }
    function start() {
      if (refreshing) return;
      refreshing = true;
      indicator.classList.add('qv-pull-refresh-running');
      place(PULL_TRIGGER, true);
      onRefresh();
    }
    trackDrag(doc, {
      start: function () { return !refreshing && scrollTop() <= 0; },
      move: function (dx, dy, event) {
        if (dy <= 0) {
          if (offset) place(0, false);
          return;
        }
        if (event.cancelable) event.preventDefault();
        place(Math.min(dy * 0.5, PULL_MAX), false);
      },
      end: function (dx, dy) {
        if (dy > 8) swallowNextClick();
        if (offset >= PULL_TRIGGER) start();
        else place(0, true);
      }
    });
    return {
      start: start,
      stop: function () {
        refreshing = false;
        indicator.classList.remove('qv-pull-refresh-running');
        place(0, true);
      }
    };
  }

  function watchScrolling(doc) {
    let queued = false;
    let atBottom = false;
    root.addEventListener('scroll', function () {
      if (queued) return;
      queued = true;
      root.requestAnimationFrame(function () {
        queued = false;
        const top = scrollTop();
        send({ sdkName: 'viewPageScroll', scrollTop: top });
        const wanted = Number(pageWindow().onReachBottomDistance);
        const distance = isFinite(wanted) && wanted >= 0 ? wanted : 50;
        const gap = doc.documentElement.scrollHeight - (top + root.innerHeight);
        if (gap > distance) {
          atBottom = false;
        } else if (!atBottom) {
          atBottom = true;
          send({ sdkName: 'viewReachBottom' });
        }
      });
    }, { passive: true });
  }

  function onMessage(message) {
    if (!message) return;
    if (message.sdkName === 'viewCall') {
      answerViewCall(message);
      return;
    }
    if (message.sdkName !== 'setData') return;
    if (message.componentId) {
      onComponentData(message);
      return;
    }
    if (message.reset) state.data = {};
    applyPatch(state.data, message.patch || []);
    renderPage();
    if (!state.rendered) {
      state.rendered = true;
      send({ sdkName: 'viewRendered' });
    }
  }

  function dispatchDomEvent(domEvent, type) {
    // Inside a component the document sees the host; the path holds the
    // element itself.
    const target = (domEvent.composedPath && domEvent.composedPath()[0]) || domEvent.target;
    const reached = collectHandlers(target, type);
    let detail = {};
    const vnode = target && target.__qv;
    if (vnode && vnode.tag === 'input') {
      detail = { value: target.value };
      if (type === 'input' && reached.length > 0) rememberTyped(target, target.value);
    }
    if (vnode && vnode.tag === 'switch') detail = { value: target.checked };
    for (const hit of reached) {
      send({
        sdkName: 'viewEvent', handler: hit.handler, componentId: hit.vnode.owner || undefined,
        event: eventPayload(type, hit.targetNode, hit.vnode, detail)
      });
    }
    if (type === 'tap') {
      for (let el = target; el; el = el.parentNode || el.host) {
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
      defineNamedTemplates: function (templates) { Object.assign(state.namedTemplates, templates); },
      defineComponents: function (components) { Object.assign(state.components, components); },
      // New styles for the page on screen, which keeps its data and input.
      restyle: function (appCss, pageCss) {
        state.appStyle = String(appCss);
        state.pageStyle = String(pageCss);
        if (state.styleEl) applyStyles();
      }
    };
    hooks.mountComponent = mountComponent;
    hooks.updateComponent = updateComponent;
    hooks.releaseComponent = releaseComponent;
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
      state.instances.forEach(function (instance) {
        instance.style.textContent = componentStyle(instance.definition);
        renderComponent(instance);
      });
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
      if (pageWindow().enablePullDownRefresh === true) {
        state.pull = createPullDownRefresh(doc, state.rootEl, function () { send({ sdkName: 'viewPullDownRefresh' }); });
      }
      watchScrolling(doc);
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
