// View-side runtime of every view page: renders the page's compiled template
// with the page's data into real DOM, patches it in place on every data
// change, delivers events to the service side, converts rpx and applies the
// app's and the page's styles.
//
// The pure parts (expressions, data paths, rpx, rendering and patching against
// a minimal DOM interface) are exported for node as well.
(function (root) {
  'use strict';

  // copy "message names" begins: build.js, service.js and view.js hold this text.
  // The name (sdkName) of every message between the frames; docs/runtime.md
  // lists the same names.
  const MESSAGES = Object.freeze({
    // service -> shell
    serviceComplete: 'APP_SERVICE_COMPLETE',
    setData: 'setData', // and shell -> view
    viewCall: 'viewCall', // and shell -> view
    invokeApi: 'invokeApi',
    // shell -> service
    appLaunch: 'appLaunch',
    systemInfo: 'systemInfo',
    pageStack: 'pageStack',
    pageCreate: 'pageCreate',
    pageShow: 'pageShow',
    pageHide: 'pageHide',
    pageReady: 'pageReady',
    pageUnload: 'pageUnload',
    viewEvent: 'viewEvent', // and view -> shell
    apiResult: 'apiResult',
    // view -> shell, passed on to the service with the view's id
    componentCreate: 'componentCreate',
    componentProps: 'componentProps',
    componentReady: 'componentReady',
    componentDetach: 'componentDetach',
    viewCallResult: 'viewCallResult',
    viewPageScroll: 'viewPageScroll',
    viewReachBottom: 'viewReachBottom',
    viewPullDownRefresh: 'viewPullDownRefresh',
    // view -> shell
    viewReady: 'viewReady',
    viewRendered: 'viewRendered',
    viewNavigate: 'viewNavigate'
  });
  // copy "message names" ends

  // copy "safe URL" begins: build.js and view.js hold this text.
  // Whether the runtime may load or follow a URL: relative URLs, http(s), blob
  // URLs and data URLs of images. Schemes that run script (javascript:,
  // vbscript:, data:text/html ...) are refused. Browsers skip blanks and
  // control characters in a scheme, so they are dropped before it is read.
  function isSafeUrl(url) {
    const text = String(url).replace(/[\u0000-\u0020\u007f-\u009f]/g, '');
    const scheme = /^([a-z][a-z0-9+.-]*):/i.exec(text);
    if (!scheme) return true;
    const name = scheme[1].toLowerCase();
    if (name === 'http' || name === 'https' || name === 'blob') return true;
    return name === 'data' && /^data:image\/[a-z0-9.+-]+[;,]/i.test(text);
  }
  // copy "safe URL" ends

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

  // For faults met on every render: one message, not one per update.
  const reported = new Set();
  function reportOnce(message) {
    if (reported.has(message)) return;
    reported.add(message);
    reportError(message);
  }

  // ---------------------------------------------------------------------------
  // Data patches: the service sends [segments, value] pairs, segments being
  // member names and array indices.

  // copy "set by segments" begins: service.js and view.js hold this text.
  // Writes value at the path, creating an array before an index and an
  // object before a name where the path has no container yet.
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
  // copy "set by segments" ends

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
    switch: 'input', navigator: 'a', 'scroll-view': 'div', icon: 'i', slot: 'slot',
    textarea: 'textarea', checkbox: 'input', radio: 'input', label: 'span', 'rich-text': 'div'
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
        componentAttribute(node.tag, name, value, vnode, classes, styles, options);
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
  const MAX_TEMPLATE_DEPTH = 64;

  function renderTemplateUse(node, scope, out, identity, options) {
    const name = bindingValue(node.is, scope);
    const templates = options.templates || {};
    if (!Object.prototype.hasOwnProperty.call(templates, name)) {
      reportError('no template named "' + name + '"');
      return;
    }
    // A template may use templates, itself too: the depth ends it.
    const depth = options.templateDepth || 0;
    if (depth >= MAX_TEMPLATE_DEPTH) {
      reportError('templates nest deeper than ' + MAX_TEMPLATE_DEPTH + ' at "' + name + '"');
      return;
    }
    const inner = Object.assign({}, options, { templateDepth: depth + 1 });
    renderList(templates[name], templateData(node.data, scope), out, identity + '#' + name + '.', inner);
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

  // Attributes that hold a URL the browser would load or follow.
  const URL_ATTRIBUTES = ['href', 'src', 'srcset', 'action', 'formaction', 'poster', 'data', 'background', 'ping', 'xlink:href'];

  // Attributes whose meaning depends on the component. Page data never
  // becomes script: event-handler attributes are left out, and so is a URL
  // of a scheme that runs script.
  function componentAttribute(tag, name, value, vnode, classes, styles, options) {
    const text = value == null ? '' : String(value);
    const lower = name.toLowerCase();
    if (lower.startsWith('on')) {
      reportOnce('<' + tag + '> ' + name + ' left out: event-handler attributes are not allowed; bind handlers with bindtap');
      return;
    }
    if (URL_ATTRIBUTES.indexOf(lower) >= 0 && !isSafeUrl(text)) {
      reportOnce('<' + tag + '> ' + name + ' "' + text + '" left out: a URL of this scheme could run script');
      return;
    }
    if ((CONTROLS[tag] || tag === 'rich-text') && name !== 'id') {
      // Drawn by the control itself from its options.
      vnode.opts = vnode.opts || {};
      vnode.opts[camelCase(name)] = value;
      if (name === 'name') vnode.name = text;
      return;
    }
    switch (tag + ' ' + lower) {
      case 'image src': vnode.attrs.src = resolveAgainstPage(text, options.pagePath || ''); return;
      // The runtime follows a navigator's url itself; the element links nowhere.
      case 'navigator href': case 'navigator target': return;
      case 'textarea value': vnode.props.value = text; return;
      case 'textarea disabled': case 'checkbox disabled': case 'radio disabled':
        vnode.props.disabled = isTrue(value); return;
      case 'textarea maxlength': if (Number(text) > 0) vnode.attrs.maxlength = text; return;
      case 'textarea auto-height': if (isTrue(value)) classes.push('qv-textarea-auto'); return;
      case 'checkbox checked': case 'radio checked': vnode.props.checked = isTrue(value); return;
      case 'checkbox value': case 'radio value': vnode.props.value = text; vnode.value = value; return;
      case 'checkbox color': case 'radio color': styles.push('--qv-control-color:' + text); return;
      case 'input name': case 'textarea name': case 'switch name': case 'checkbox-group name':
      case 'radio-group name':
        vnode.name = text; return;
      case 'image mode': classes.push('qv-image-' + text); return;
      case 'button type': classes.push('qv-button-' + text); return;
      case 'button size': classes.push('qv-button-' + text); return;
      case 'button form-type': vnode.formType = text; return;
      case 'button disabled': case 'input disabled': case 'switch disabled':
        vnode.props.disabled = isTrue(value); return;
      case 'input value': vnode.props.value = text; return;
      case 'input type': vnode.attrs.type = text === 'number' ? 'number' : text === 'password' ? 'password' : 'text'; return;
      case 'input maxlength': vnode.attrs.maxlength = text; return;
      case 'switch checked': vnode.props.checked = isTrue(value); return;
      case 'navigator url': vnode.nav = Object.assign(vnode.nav || {}, { url: text }); vnode.attrs.href = '#'; return;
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

  // A relative path is relative to the page ("images/a.png" on the page
  // pages/home/home is /pages/home/images/a.png), as in the page's own
  // source folder; an absolute path or a URL with a scheme stays as it is.
  function resolveAgainstPage(url, pagePath) {
    if (url === '' || url.startsWith('/') || /^[a-z][a-z0-9+.-]*:/i.test(url)) return url;
    const cut = url.search(/[?#]/);
    const path = cut < 0 ? url : url.slice(0, cut);
    const parts = String(pagePath).split('/').filter(Boolean).slice(0, -1);
    for (const part of path.split('/')) {
      if (part === '..') parts.pop();
      else if (part !== '.' && part !== '') parts.push(part);
    }
    return '/' + parts.join('/') + (cut < 0 ? '' : url.slice(cut));
  }

  function isTrue(value) {
    return value === true || value === 'true' || value === '';
  }

  function camelCase(name) {
    return name.replace(/-([a-z])/g, function (_, c) { return c.toUpperCase(); });
  }

  // ---------------------------------------------------------------------------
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

  function setSlider(el, value) {
    const parts = el.__qvParts;
    const ratio = parts.max > parts.min ? (value - parts.min) / (parts.max - parts.min) : 0;
    el.__qvValue = value;
    parts.fill.style.width = (ratio * 100) + '%';
    parts.thumb.style.left = (ratio * 100) + '%';
    parts.value.textContent = String(value);
  }

  function showSwiperItem(el, index, animated) {
    const parts = el.__qvParts;
    const count = parts.track.children.length;
    const current = count === 0 ? 0 : Math.min(Math.max(0, index), count - 1);
    parts.current = current;
    parts.track.style.transition = animated ? 'transform ' + parts.duration + 'ms ease' : 'none';
    parts.track.style.transform = 'translateX(' + (-100 * current) + '%)';
    Array.from(parts.dots.children).forEach(function (dot, i) {
      dot.classList.toggle('qv-swiper-dot-active', i === current);
      dot.style.backgroundColor = i === current ? parts.activeColor : parts.color;
    });
    return current;
  }

  function moveSwiper(el, step, source) {
    const parts = el.__qvParts;
    const count = parts.track.children.length;
    if (count === 0) return;
    let next = parts.current + step;
    if (parts.circular) next = (next + count) % count;
    next = Math.min(Math.max(0, next), count - 1);
    const before = parts.current;
    showSwiperItem(el, next, true);
    if (next !== before) fire(el.__qv, 'change', { current: next, source: source });
  }

  const CONTROLS = {
    picker: {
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
    },
    slider: {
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
    },
    progress: {
      create: function (el, vnode, doc) {
        const bar = addPart(doc, el, 'div', 'qv-progress-bar');
        const inner = addPart(doc, bar, 'div', 'qv-progress-inner');
        const info = addPart(doc, el, 'span', 'qv-progress-info');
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
        el.setAttribute('role', 'progressbar');
        el.setAttribute('aria-valuenow', String(percent));
      }
    },
    swiper: {
      create: function (el, vnode, doc) {
        const track = addPart(doc, el, 'div', 'qv-swiper-track');
        const dots = addPart(doc, el, 'div', 'qv-swiper-dots');
        el.__qvContent = track;
        el.__qvParts = { track: track, dots: dots, current: 0, timer: null, duration: 500 };
        let width = 0;
        let horizontal = null;
        trackDrag(el, {
          start: function () {
            width = el.getBoundingClientRect().width || 1;
            horizontal = null;
            clearInterval(el.__qvParts.timer);
            return true;
          },
          move: function (dx, dy, event) {
            if (horizontal === null && (Math.abs(dx) > 4 || Math.abs(dy) > 4)) horizontal = Math.abs(dx) > Math.abs(dy);
            if (!horizontal) return;
            if (event.cancelable) event.preventDefault();
            const parts = el.__qvParts;
            track.style.transition = 'none';
            track.style.transform = 'translateX(calc(' + (-100 * parts.current) + '% + ' + dx + 'px))';
          },
          end: function (dx) {
            if (horizontal) {
              swallowNextClick();
              if (Math.abs(dx) > width / 5) moveSwiper(el, dx < 0 ? 1 : -1, 'touch');
              else showSwiperItem(el, el.__qvParts.current, true);
            }
            CONTROLS.swiper.autoplay(el);
          }
        });
      },
      autoplay: function (el) {
        const parts = el.__qvParts;
        clearInterval(parts.timer);
        parts.timer = null;
        if (parts.autoplay) {
          parts.timer = setInterval(function () {
            if (!el.isConnected) {
              clearInterval(parts.timer);
              return;
            }
            moveSwiper(el, 1, 'autoplay');
          }, parts.interval);
        }
      },
      update: function (el, vnode, old, doc) {
        const opts = vnode.opts || {};
        const parts = el.__qvParts;
        const count = parts.track.children.length;
        parts.circular = isTrue(opts.circular);
        parts.duration = numberOpt(opts, 'duration', 500);
        parts.color = opts.indicatorColor || '';
        parts.activeColor = opts.indicatorActiveColor || '';
        parts.dots.hidden = !isTrue(opts.indicatorDots);
        while (parts.dots.children.length < count) parts.dots.appendChild(doc.createElement('span')).className = 'qv-swiper-dot';
        while (parts.dots.children.length > count) parts.dots.removeChild(parts.dots.lastChild);
        const wanted = numberOpt(opts, 'current', 0);
        const moved = !old || (old.opts || {}).current !== opts.current;
        showSwiperItem(el, moved ? wanted : parts.current, Boolean(old) && moved);
        const autoplay = isTrue(opts.autoplay);
        const interval = numberOpt(opts, 'interval', 5000);
        if (autoplay !== Boolean(parts.autoplay) || interval !== parts.interval) {
          parts.autoplay = autoplay;
          parts.interval = Math.max(100, interval);
          CONTROLS.swiper.autoplay(el);
        }
      },
      release: function (el) {
        if (el.__qvParts) clearInterval(el.__qvParts.timer);
      }
    }
  };

  // ---------------------------------------------------------------------------
  // rich-text: nodes given as an HTML string or as a node array
  // ([{name, attrs, children}, {type: 'text', text}]) are rebuilt element by
  // element from an allow-list of tags and attributes. Nothing is parsed
  // into the live page: no script, no event attribute, no javascript: URL.

  const RICH_TAGS = new Set(['a', 'abbr', 'b', 'big', 'blockquote', 'br', 'caption', 'center', 'code', 'col',
    'colgroup', 'dd', 'del', 'div', 'dl', 'dt', 'em', 'fieldset', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'hr', 'i',
    'img', 'ins', 'label', 'legend', 'li', 'mark', 'ol', 'p', 'pre', 'q', 's', 'small', 'span', 'strong', 'sub',
    'sup', 'table', 'tbody', 'td', 'tfoot', 'th', 'thead', 'tr', 'u', 'ul']);
  // Dropped with everything inside them.
  const RICH_DROPPED = new Set(['script', 'style', 'iframe', 'frame', 'frameset', 'object', 'embed', 'applet',
    'template', 'noscript', 'svg', 'math', 'link', 'meta', 'base', 'form', 'input', 'button', 'textarea',
    'select', 'option', 'video', 'audio', 'source', 'track', 'canvas', 'title', 'head']);
  const RICH_ATTRS = {
    '*': ['class', 'style', 'title', 'dir', 'lang'],
    img: ['src', 'alt', 'width', 'height'],
    td: ['colspan', 'rowspan', 'align', 'valign', 'width'],
    th: ['colspan', 'rowspan', 'align', 'valign', 'width'],
    col: ['span', 'width'],
    colgroup: ['span', 'width'],
    ol: ['start', 'type', 'reversed'],
    ul: ['type'],
    table: ['border', 'cellpadding', 'cellspacing', 'width'],
    q: ['cite'],
    blockquote: ['cite']
  };
  const RICH_MAX_DEPTH = 64;

  // An image address that can only fetch an image: a URL the runtime may
  // load at all, and of those no blob: URL, whose content nobody here has
  // seen, and inline data of a raster image type only.
  function isSafeImageUrl(url) {
    if (!isSafeUrl(url)) return false;
    const text = String(url).replace(/[\u0000-\u0020\u007f-\u009f]/g, '').toLowerCase();
    return !/^(blob|data):/.test(text) || /^data:image\/(png|gif|jpeg|jpg|webp|bmp);/.test(text);
  }

  function isSafeStyle(css) {
    return !/url\s*\(|expression\s*\(|javascript:|@import|behavior\s*:|-moz-binding/i.test(String(css).replace(/\\/g, ''));
  }

  function sanitizeRichNodes(nodes, depth) {
    const level = depth || 0;
    const out = [];
    if (!Array.isArray(nodes) || level > RICH_MAX_DEPTH) return out;
    for (const node of nodes) {
      if (node == null) continue;
      if (typeof node === 'string') {
        out.push({ type: 'text', text: node });
        continue;
      }
      if (typeof node !== 'object') continue;
      if (node.type === 'text') {
        out.push({ type: 'text', text: String(node.text == null ? '' : node.text) });
        continue;
      }
      const name = String(node.name || '').toLowerCase();
      if (RICH_DROPPED.has(name)) continue;
      const children = sanitizeRichNodes(node.children, level + 1);
      if (!RICH_TAGS.has(name)) {
        // An unknown element leaves its content behind.
        for (const child of children) out.push(child);
        continue;
      }
      const attrs = {};
      const allowed = RICH_ATTRS['*'].concat(RICH_ATTRS[name] || []);
      const given = node.attrs && typeof node.attrs === 'object' ? node.attrs : {};
      for (const key of Object.keys(given)) {
        const attr = key.toLowerCase();
        if (allowed.indexOf(attr) < 0) continue;
        const value = String(given[key] == null ? '' : given[key]);
        if ((attr === 'src' || attr === 'cite') && !isSafeImageUrl(value)) continue;
        if (attr === 'cite' && /^[a-z][a-z0-9+.-]*:/i.test(value.trim()) && !/^https?:/i.test(value.trim())) continue;
        if (attr === 'style' && !isSafeStyle(value)) continue;
        attrs[attr] = value;
      }
      out.push({ name: name, attrs: attrs, children: children });
    }
    return out;
  }

  // An HTML string as a node array, through the browser's inert parser (its
  // document runs no script and loads nothing).
  function htmlToRichNodes(html, doc) {
    const Parser = doc.defaultView && doc.defaultView.DOMParser;
    if (!Parser) return [{ type: 'text', text: String(html) }];
    const parsed = new Parser().parseFromString('<!DOCTYPE html><body>' + String(html), 'text/html');
    const walk = function (node, depth) {
      const out = [];
      if (depth > RICH_MAX_DEPTH) return out;
      node.childNodes.forEach(function (child) {
        if (child.nodeType === 3) {
          out.push({ type: 'text', text: child.nodeValue });
        } else if (child.nodeType === 1) {
          const attrs = {};
          for (const a of Array.from(child.attributes)) attrs[a.name] = a.value;
          out.push({ name: child.localName, attrs: attrs, children: walk(child, depth + 1) });
        }
      });
      return out;
    };
    return walk(parsed.body, 0);
  }

  function buildRichNodes(parent, nodes, doc) {
    for (const node of nodes) {
      if (node.type === 'text') {
        parent.appendChild(doc.createTextNode(node.text));
        continue;
      }
      const el = doc.createElement(node.name);
      for (const name of Object.keys(node.attrs)) el.setAttribute(name, node.attrs[name]);
      buildRichNodes(el, node.children, doc);
      parent.appendChild(el);
    }
  }

  function updateRichText(el, vnode, old, doc) {
    const nodes = (vnode.opts || {}).nodes;
    const before = old ? (old.opts || {}).nodes : undefined;
    if (old && JSON.stringify(before) === JSON.stringify(nodes)) return;
    while (el.firstChild) el.removeChild(el.firstChild);
    if (nodes == null || nodes === '') return;
    const list = typeof nodes === 'string' ? htmlToRichNodes(nodes, doc) : nodes;
    buildRichNodes(el, sanitizeRichNodes(Array.isArray(list) ? list : [list]), doc);
  }

  // ---------------------------------------------------------------------------
  // Groups, labels and forms: what a change or tap inside them means.

  function closestVnode(el, test) {
    for (let node = el; node; node = node.parentNode || node.host) {
      if (node.__qv && test(node.__qv)) return node;
    }
    return null;
  }

  function descendants(el, test) {
    const found = [];
    (function walk(node) {
      for (const child of Array.from(node.children || [])) {
        if (child.__qv && test(child.__qv)) found.push(child);
        walk(child);
      }
    })(el);
    return found;
  }

  // A checkbox or radio changed: its group reports the checked values.
  function groupChanged(target) {
    const vnode = target.__qv;
    const groupTag = vnode.tag === 'checkbox' ? 'checkbox-group' : 'radio-group';
    const group = closestVnode(target.parentNode, function (v) { return v.tag === groupTag; });
    if (!group) return;
    const boxes = descendants(group, function (v) { return v.tag === vnode.tag; });
    if (vnode.tag === 'radio') {
      boxes.forEach(function (box) { if (box !== target) box.checked = false; });
      target.checked = true;
    }
    fire(group.__qv, 'change', { value: groupValue(group) });
  }

  function groupValue(group) {
    const tag = group.__qv.tag === 'checkbox-group' ? 'checkbox' : 'radio';
    const checked = descendants(group, function (v) { return v.tag === tag; })
      .filter(function (box) { return box.checked; })
      .map(function (box) { return box.__qv.value === undefined ? '' : box.__qv.value; });
    return tag === 'checkbox' ? checked : (checked.length ? checked[0] : '');
  }

  // A tap on a label toggles its control: the one its "for" names, or the
  // first inside it.
  function labelTapped(target) {
    const label = closestVnode(target, function (v) { return v.tag === 'label'; });
    if (!label) return;
    const isControl = function (v) { return v.tag === 'checkbox' || v.tag === 'radio' || v.tag === 'switch'; };
    if (closestVnode(target, isControl)) return; // the control itself was tapped
    const forId = label.__qv.attrs.for;
    let control = null;
    if (forId) {
      const rootNode = label.getRootNode();
      const named = rootNode.getElementById ? rootNode.getElementById(forId) : null;
      control = named && named.__qv && isControl(named.__qv) ? named : null;
    } else {
      control = descendants(label, isControl)[0] || null;
    }
    if (control && !control.disabled) control.click();
  }

  function fieldValue(el) {
    const vnode = el.__qv;
    switch (vnode.tag) {
      case 'input': case 'textarea': return el.value;
      case 'switch': return el.checked;
      case 'checkbox-group': case 'radio-group': return groupValue(el);
      case 'slider': case 'picker': return el.__qvValue;
    }
    return undefined;
  }

  // The form a submit or reset button belongs to reports every named field
  // inside it.
  function formButtonTapped(target) {
    const button = closestVnode(target, function (v) { return v.tag === 'button' && v.formType; });
    if (!button || button.disabled) return;
    const form = closestVnode(button.parentNode, function (v) { return v.tag === 'form'; });
    if (!form) return;
    const fields = descendants(form, function (v) { return Boolean(v.name); });
    if (button.__qv.formType === 'reset') {
      fields.forEach(resetField);
      fire(form.__qv, 'reset', {});
      return;
    }
    const value = {};
    fields.forEach(function (el) {
      const v = fieldValue(el);
      if (v !== undefined) value[el.__qv.name] = v;
    });
    fire(form.__qv, 'submit', { value: value });
  }

  // Back to what the page's data last said.
  function resetField(el) {
    const vnode = el.__qv;
    const doc = el.ownerDocument;
    switch (vnode.tag) {
      case 'input': case 'textarea': el.value = vnode.props.value || ''; break;
      case 'switch': el.checked = Boolean(vnode.props.checked); break;
      case 'checkbox-group': case 'radio-group':
        descendants(el, function (v) { return v.tag === 'checkbox' || v.tag === 'radio'; })
          .forEach(function (box) { box.checked = Boolean(box.__qv.props.checked); });
        break;
      case 'slider': case 'picker':
        el.__qvValue = undefined;
        CONTROLS[vnode.tag].update(el, vnode, null, doc);
        break;
    }
  }

  function fitTextarea(el) {
    if (!el.classList.contains('qv-textarea-auto')) return;
    el.style.height = 'auto';
    el.style.height = el.scrollHeight + 'px';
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
    if (vnode.tag === 'switch' || vnode.tag === 'checkbox') el.setAttribute('type', 'checkbox');
    if (vnode.tag === 'radio') el.setAttribute('type', 'radio');
    vnode.el = el;
    const control = CONTROLS[vnode.tag];
    if (control && control.create && doc.defaultView) control.create(el, vnode, doc);
    updateElement(el, null, vnode);
    patchChildren(contentOf(el), [], vnode.children, doc);
    if (control && doc.defaultView) control.update(el, vnode, null, doc);
    if (vnode.tag === 'rich-text' && doc.defaultView) updateRichText(el, vnode, null, doc);
    if (vnode.component && hooks.mountComponent) hooks.mountComponent(el, vnode);
    return el;
  }

  // Where an element's rendered children go: a control with parts of its
  // own (a swiper's sliding track) names the part that holds them.
  function contentOf(el) {
    return el.__qvContent || el;
  }

  // What the page in the browser does for custom components: an element
  // is only their host, filled by the component's own rendering.
  const hooks = { mountComponent: null, updateComponent: null, releaseComponent: null };

  // Lets go of the components of a subtree that leaves the page.
  function releaseTree(vnode) {
    if (vnode.component && hooks.releaseComponent) hooks.releaseComponent(vnode);
    const control = vnode.tag && CONTROLS[vnode.tag];
    if (control && control.release && vnode.el) control.release(vnode.el);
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
      if (name === 'value') {
        // Between changes of the page's value the field is the user's: a
        // render for other data must not put back a value typed over since.
        if (old && old.props.value === vnode.props.value) continue;
        if (isEchoOfTyping(el, vnode.props.value)) continue;
      }
      // A box the user ticked keeps its state until the page's data says
      // something new about it.
      if (name === 'checked' && old && old.props.checked === vnode.props.checked) continue;
      // Compare with the element itself: the user may have typed since.
      if (el[name] !== vnode.props[name]) el[name] = vnode.props[name];
    }
    el.__qv = vnode;
    if (vnode.tag === 'textarea' && el.classList) fitTextarea(el);
  }

  // A page that stores every keystroke sends each typed value back. Writing
  // such an echo into a field the user has typed further into would undo
  // the newer keystrokes, so values the user typed are recorded (see
  // dispatchDomEvent) and an echo of one of them is not written. Echoes come
  // back in the order of the keystrokes, so an echo answers the oldest
  // pending value equal to it: a value typed twice ("a", "", "a") must not
  // take the later entries with it.
  function rememberTyped(el, value) {
    const typed = el.__qvTyped || (el.__qvTyped = []);
    typed.push(value);
    if (typed.length > 50) typed.shift();
  }

  function isEchoOfTyping(el, value) {
    const typed = el.__qvTyped;
    if (!typed) return false;
    const at = typed.indexOf(value);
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
          patchChildren(contentOf(vnode.el), match.children, vnode.children, doc);
          if (vnode.component && hooks.updateComponent) hooks.updateComponent(match, vnode);
          const control = CONTROLS[vnode.tag];
          if (control && doc.defaultView) control.update(vnode.el, vnode, match, doc);
          if (vnode.tag === 'rich-text' && doc.defaultView) updateRichText(vnode.el, vnode, match, doc);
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
    const tree = render(template, state.data, { width: frameWidth(), pagePath: pagePath(), templates: state.namedTemplates[pagePath()] });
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
      id: state.nextInstanceId++, definition: definition, path: vnode.component, shadow: shadow, style: style,
      container: container, data: {}, tree: [], rendered: false
    };
    state.instances.set(instance.id, instance);
    vnode.instance = instance.id;
    send({
      sdkName: MESSAGES.componentCreate, componentId: instance.id, owner: vnode.owner, path: vnode.component,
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
    if (any) send({ sdkName: MESSAGES.componentProps, componentId: vnode.instance, properties: changed });
  }

  function releaseComponent(vnode) {
    const instance = state.instances.get(vnode.instance);
    if (!instance) return;
    state.instances.delete(instance.id);
    instance.tree.forEach(releaseTree);
    send({ sdkName: MESSAGES.componentDetach, componentId: instance.id });
  }

  function renderComponent(instance) {
    const tree = render(instance.definition.tree || [], instance.data, {
      width: frameWidth(), pagePath: instance.path, templates: instance.definition.templates, owner: instance.id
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
      send({ sdkName: MESSAGES.componentReady, componentId: instance.id });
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
      send({ sdkName: MESSAGES.viewCallResult, callbackId: message.callbackId, ok: true, result: result === undefined ? {} : result });
    }, function (error) {
      send({ sdkName: MESSAGES.viewCallResult, callbackId: message.callbackId, ok: false, error: error.message });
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
    // Controls that are dragged themselves keep their drags.
    const ownDrag = function (event) {
      const path = event.composedPath ? event.composedPath() : [event.target];
      return path.some(function (el) {
        return el.classList && (el.classList.contains('qv-slider') || el.classList.contains('qv-swiper') ||
          el.classList.contains('qv-picker-sheet') || el.classList.contains('qv-scroll-view'));
      });
    };
    trackDrag(doc, {
      start: function (x, y, event) { return !refreshing && scrollTop() <= 0 && !ownDrag(event); },
      move: function (dx, dy, event) {
        if (dy <= 0) {
          if (offset) place(0, false);
          return;
        }
        if (event.cancelable) event.preventDefault();
        if (!offset) {
          // A mouse pull is no text selection.
          doc.body.style.userSelect = 'none';
          if (doc.getSelection) doc.getSelection().removeAllRanges();
        }
        place(Math.min(dy * 0.5, PULL_MAX), false);
      },
      end: function (dx, dy) {
        doc.body.style.userSelect = '';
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
        send({ sdkName: MESSAGES.viewPageScroll, scrollTop: top });
        const wanted = Number(pageWindow().onReachBottomDistance);
        const distance = isFinite(wanted) && wanted >= 0 ? wanted : 50;
        const gap = doc.documentElement.scrollHeight - (top + root.innerHeight);
        if (gap > distance) {
          atBottom = false;
        } else if (!atBottom) {
          atBottom = true;
          send({ sdkName: MESSAGES.viewReachBottom });
        }
      });
    }, { passive: true });
  }

  function onMessage(message) {
    if (!message) return;
    if (message.sdkName === MESSAGES.viewCall) {
      answerViewCall(message);
      return;
    }
    if (message.sdkName !== MESSAGES.setData) return;
    if (message.componentId) {
      onComponentData(message);
      return;
    }
    if (message.reset) state.data = {};
    applyPatch(state.data, message.patch || []);
    renderPage();
    if (!state.rendered) {
      state.rendered = true;
      send({ sdkName: MESSAGES.viewRendered });
    }
  }

  function dispatchDomEvent(domEvent, type) {
    // Inside a component the document sees the host; the path holds the
    // element itself.
    const target = (domEvent.composedPath && domEvent.composedPath()[0]) || domEvent.target;
    const reached = collectHandlers(target, type);
    let detail = {};
    const vnode = target && target.__qv;
    if (vnode && (vnode.tag === 'input' || vnode.tag === 'textarea')) {
      detail = { value: target.value };
      if (type === 'input' && reached.length > 0) rememberTyped(target, target.value);
      if (type === 'input' && vnode.tag === 'textarea') fitTextarea(target);
    }
    if (vnode && vnode.tag === 'switch') detail = { value: target.checked };
    if (vnode && type === 'change' && (vnode.tag === 'checkbox' || vnode.tag === 'radio')) {
      groupChanged(target);
      return;
    }
    for (const hit of reached) {
      send({
        sdkName: MESSAGES.viewEvent, handler: hit.handler, componentId: hit.vnode.owner || undefined,
        event: eventPayload(type, hit.targetNode, hit.vnode, detail)
      });
    }
    if (type === 'tap' && target) {
      labelTapped(target);
      formButtonTapped(target);
    }
    if (type === 'tap') {
      for (let el = target; el; el = el.parentNode || el.host) {
        if (el.__qv && el.__qv.nav) {
          domEvent.preventDefault();
          const nav = el.__qv.nav;
          send({ sdkName: MESSAGES.viewNavigate, url: nav.url || '', openType: nav.openType || 'navigate', delta: nav.delta || 1 });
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
    doc.addEventListener('focusin', function (e) { dispatchDomEvent(e, 'focus'); });
    doc.addEventListener('focusout', function (e) { dispatchDomEvent(e, 'blur'); });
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
        state.pull = createPullDownRefresh(doc, state.rootEl, function () { send({ sdkName: MESSAGES.viewPullDownRefresh }); });
      }
      watchScrolling(doc);
      send({ sdkName: MESSAGES.viewReady });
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
    resolveAgainstPage: resolveAgainstPage,
    isSafeUrl: isSafeUrl,
    MESSAGES: MESSAGES,
    collectHandlers: collectHandlers,
    pickerColumns: pickerColumns,
    pickerValue: pickerValue,
    sliderValue: sliderValue,
    sanitizeRichNodes: sanitizeRichNodes,
    isSafeImageUrl: isSafeImageUrl,
    BASE_CSS: BASE_CSS
  };
  if (typeof module !== 'undefined' && module.exports) module.exports = api;
  if (root.document && root.addEventListener) boot();
})(typeof window !== 'undefined' ? window : globalThis);
