// Building the page's elements in one call, for every script that makes controls; decoding images
// before they are shown.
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

  // An object URL of the PNG `blob` once it decodes, or null (and nothing kept) when it cannot, so that
  // a broken image never replaces one on show.
  async function decodedImageUrl(blob) {
    const url = URL.createObjectURL(blob);
    try {
      const loader = new Image();
      loader.src = url;
      await loader.decode();
      return url;
    } catch (_) {
      URL.revokeObjectURL(url);
      return null;
    }
  }

  return { el, decodedImageUrl };
})();
