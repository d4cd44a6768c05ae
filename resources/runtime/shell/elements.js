// Elements. Every part of the shell that draws describes its elements with
// h(tag, props, ...children), in the manner of a small view library: "class"
// and "text" set the class name and the text, "style" is an object of style
// properties, "on" an object of event listeners, and every other prop is an
// attribute. Children are elements or strings; null, undefined and false
// are left out, so that a part can be drawn or not with &&. Script never
// enters through an attribute: h refuses event-handler attributes and src
// or href URLs of a scheme that runs script.

function elementFactory(doc) {
  return function h(tag, props) {
    const el = doc.createElement(tag);
    const given = props || {};
    for (const name of Object.keys(given)) {
      const value = given[name];
      if (value === undefined || value === null || value === false) continue;
      if (name === 'class') el.className = value;
      else if (name === 'text') el.textContent = value;
      else if (name === 'style') Object.assign(el.style, value);
      else if (name === 'on') Object.keys(value).forEach(function (type) { el.addEventListener(type, value[type]); });
      else if (isAllowedAttribute(tag, name, String(value))) el.setAttribute(name, String(value));
    }
    const children = Array.prototype.slice.call(arguments, 2).flat();
    for (const child of children) {
      if (child === undefined || child === null || child === false) continue;
      el.appendChild(typeof child === 'string' ? doc.createTextNode(child) : child);
    }
    return el;
  };
}

// A URL that could run script, which may come from the app's settings, is
// left out with a message; an event-handler attribute can only be a fault
// of the shell itself.
function isAllowedAttribute(tag, name, value) {
  if (/^on/i.test(name)) throw new Error('<' + tag + '>: ' + name + ' is an event-handler attribute; pass listeners in "on"');
  if ((name === 'src' || name === 'href') && !isSafeUrl(value)) {
    console.error('[qv shell] <' + tag + '> ' + name + ' "' + value + '" left out: a URL of this scheme could run script');
    return false;
  }
  return true;
}

// Replaces what a container shows.
function render(container, children) {
  container.textContent = '';
  for (const child of [].concat(children)) {
    if (child) container.appendChild(child);
  }
}
