// pageCreate has not arrived yet is left out.
function currentPages(stackIds, pages) {
  const out = [];
  for (const id of stackIds) if (pages.has(id)) out.push(pages.get(id));
  return out;
}
