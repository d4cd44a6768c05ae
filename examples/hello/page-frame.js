// Shared by every view page; runs before the page's own style script.
window.helloExampleFrame = { pages: ["pages/index/index", "pages/about/about"] };
