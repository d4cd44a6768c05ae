// Assembled from resources/runtime/ by the build; see resources/runtime/parts.txt.
(function (root) {
  'use strict';

@QVAPKG_PARTS@})(typeof window !== 'undefined' ? window : globalThis);
