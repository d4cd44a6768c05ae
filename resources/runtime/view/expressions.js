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

// The deepest nesting of "(", "[", "?" and prefix operators a binding may
// hold, the same bound the compiler checks: the parser and the evaluation
// recurse once per level, so a hand-made package cannot run them out of
// stack.
const MAX_EXPRESSION_NESTING = @QVAPKG_EXPRESSION_NESTING@;

function parseExpression(source) {
  const tokens = tokenize(source);
  let pos = 0;
  let depth = 0;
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
      const inner = nested();
      expect(')');
      return inner;
    }
    if (t.value === '[') {
      const items = [];
      while (!peek(']')) {
        items.push(nested());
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
        const key = nested();
        expect(']');
        node = { k: 'get', obj: node, key: key };
      } else if (peek('(')) {
        fail('calls are not allowed');
      } else {
        return node;
      }
    }
  }
  // A run of prefix operators counts against the bound at the depth it
  // stands in, each operator a level, as the compiler counts it.
  function unary() {
    const ops = [];
    while (peek('!') || peek('-') || peek('+')) {
      if (depth + ops.length === MAX_EXPRESSION_NESTING) tooDeep();
      ops.push(tokens[pos++].value);
    }
    let node = member();
    for (let i = ops.length - 1; i >= 0; i--) node = { k: 'unary', op: ops[i], arg: node };
    return node;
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
    const yes = nested();
    expect(':');
    return { k: 'cond', test: test, yes: yes, no: nested() };
  }
  // A conditional one level deeper, after its opening token.
  function nested() {
    if (depth === MAX_EXPRESSION_NESTING) tooDeep();
    depth++;
    const inner = conditional();
    depth--;
    return inner;
  }
  function tooDeep() {
    fail('the binding nests deeper than ' + MAX_EXPRESSION_NESTING + ' levels of (, [, ? and prefix operators');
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

/**
 * Evaluates one expression source. A faulty expression, or one whose
 * evaluation throws (an object in data that converts to no text, say), is
 * reported once per binding and yields undefined, so that one bad binding
 * neither blanks the page nor floods the console once per list item.
 * @param {string} source
 * @param {object} scope
 * @param {object} [site] the template node, {{ }} part or data entry that
 *   holds the source, to name its place (see bindingPlace)
 */
function evaluateSource(source, scope, site) {
  const tree = parsedExpression(source, site);
  if (tree === null) return undefined;
  try {
    return evaluate(tree, scope);
  } catch (error) {
    reportBindingFailure(site, source, 'failed: ' + describeFault(error) +
      '; it shows nothing until the data it reads is fixed');
    return undefined;
  }
}

// The parsed expression, or null for a faulty one (reported once).
function parsedExpression(source, site) {
  let tree = expressionCache.get(source);
  if (tree === undefined) {
    try {
      tree = parseExpression(source);
    } catch (error) {
      tree = null;
      reportBindingFailure(site, source, 'cannot be read: ' + error.message);
    }
    expressionCache.set(source, tree);
  }
  return tree;
}

function describeFault(error) {
  return error instanceof Error ? error.name + ': ' + error.message : String(error);
}

// A binding value: a string, or a list of strings and {expr} parts. A list
// of exactly one expression keeps the expression's value and type.
function bindingValue(parts, scope) {
  if (typeof parts === 'string') return parts;
  if (parts.length === 1 && typeof parts[0] !== 'string') return evaluateSource(parts[0].expr, scope, parts[0]);
  let text = '';
  for (const part of parts) {
    if (typeof part === 'string') {
      text += part;
    } else {
      const v = evaluateSource(part.expr, scope, part);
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

// Bindings already reported. A new build's templates are new objects, so a
// binding that still fails after a rebuild is reported again.
const failedBindings = new WeakSet();

// Reports the first fault of a binding, named by its place and its source
// (a long one by its start, to keep the message one readable line).
function reportBindingFailure(site, source, what) {
  const quoted = source.length <= 60 ? source : source.slice(0, 60) + '...';
  const message = '{{' + quoted + '}} ' + what;
  if (!site) {
    reportOnce(message);
    return;
  }
  if (failedBindings.has(site)) return;
  failedBindings.add(site);
  const place = bindingPlace(site);
  reportError((place ? place + ': ' : '') + message);
}
