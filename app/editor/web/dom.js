// Building the page's elements in one call, for every script that makes controls.
'use strict';

const Dom = (() => {
  // A new `tag` element with `props` set as its properties (className, textContent, type, ...) and
  // `children`, nodes or text, appended in order.
  function el(tag, props, children) {
    const node = document.createElement(tag);
    Object.assign(node, props || {});
    for (const child of children || []) node.append(child);
    return node;
  }

  return { el };
})();
