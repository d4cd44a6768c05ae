// Worker of the audio recording script: collects the recorded sample blocks
// and encodes them as a 16-bit mono WAV file.
(function (root) {
  'use strict';

  function writeText(view, offset, text) {
    for (let i = 0; i < text.length; i++) view.setUint8(offset + i, text.charCodeAt(i));
  }

  // samples: float samples in [-1, 1] (values outside are clipped).
  function encodeWav(samples, sampleRate) {
    const bytesPerSample = 2;
    const dataSize = samples.length * bytesPerSample;
    const buffer = new ArrayBuffer(44 + dataSize);
    const view = new DataView(buffer);
    writeText(view, 0, 'RIFF');
    view.setUint32(4, 36 + dataSize, true);
    writeText(view, 8, 'WAVE');
    writeText(view, 12, 'fmt ');
    view.setUint32(16, 16, true);          // size of the format chunk
    view.setUint16(20, 1, true);           // PCM
    view.setUint16(22, 1, true);           // one channel
    view.setUint32(24, sampleRate, true);
    view.setUint32(28, sampleRate * bytesPerSample, true);
    view.setUint16(32, bytesPerSample, true);
    view.setUint16(34, 16, true);
    writeText(view, 36, 'data');
    view.setUint32(40, dataSize, true);
    for (let i = 0; i < samples.length; i++) {
      const s = Math.max(-1, Math.min(1, samples[i] || 0));
      view.setInt16(44 + i * 2, s < 0 ? s * 0x8000 : s * 0x7fff, true);
    }
    return buffer;
  }

  function joinBlocks(blocks) {
    const length = blocks.reduce(function (n, b) { return n + b.length; }, 0);
    const all = new Float32Array(length);
    let at = 0;
    for (const block of blocks) {
      all.set(block, at);
      at += block.length;
    }
    return all;
  }

  if (typeof module !== 'undefined' && module.exports) {
    module.exports = { encodeWav: encodeWav, joinBlocks: joinBlocks };
  }

  if (typeof root.postMessage === 'function' && typeof root.importScripts === 'function') {
    let blocks = [];
    root.onmessage = function (event) {
      const message = event.data || {};
      if (message.command === 'record') {
        blocks.push(new Float32Array(message.samples));
      } else if (message.command === 'export') {
        const samples = joinBlocks(blocks);
        blocks = [];
        const wav = encodeWav(samples, message.sampleRate);
        root.postMessage({ command: 'exported', wav: wav, sampleCount: samples.length }, [wav]);
      } else if (message.command === 'clear') {
        blocks = [];
      }
    };
  }
})(typeof self !== 'undefined' ? self : globalThis);
