Page({
  data: {
    html: '<h3 class="greeting">Hello <em>rich</em> text</h3>' +
      '<p style="color: #3a5bd9">Paragraphs, <b>bold</b>, <a href="https://example.invalid">links</a> and lists:</p>' +
      '<ul><li>one</li><li>two</li></ul>' +
      '<img src="javascript:alert(1)" onerror="alert(2)" alt="dropped source">' +
      '<script>alert(3)</script><p onclick="alert(4)" class="clean">No scripts, no handlers.</p>',
    nodes: [
      { name: 'div', attrs: { class: 'box', style: 'padding: 8px; background: #f2f3f7' }, children: [
        { type: 'text', text: 'Built from a node array ' },
        { name: 'strong', attrs: { onmouseover: 'alert(5)' }, children: [{ type: 'text', text: 'safely' }] }
      ] }
    ]
  }
});
