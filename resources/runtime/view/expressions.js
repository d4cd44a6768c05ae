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
  const tree = parsedExpression(source);
  return tree === null ? undefined : evaluate(tree, scope);
}

// The parsed expression, or null for a faulty one (reported once).
function parsedExpression(source) {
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
  return tree;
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
