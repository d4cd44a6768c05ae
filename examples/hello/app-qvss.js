// The app's style script: puts one stylesheet into the head of each view.
(function () {
  var style = document.createElement("style");
  style.textContent = "body { font-family: sans-serif; margin: 16px; }";
  document.head.appendChild(style);
})();
