'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { encodeWav, joinBlocks } = require('../../resources/script/recorderWorker.js');

test('samples encode as a 16-bit mono PCM WAV file', () => {
  const wav = new DataView(encodeWav(Float32Array.from([0, 1, -1, 2, -0.5]), 44100));
  const ascii = (at, n) => String.fromCharCode(...Array.from({ length: n }, (_, i) => wav.getUint8(at + i)));
  assert.equal(ascii(0, 4), 'RIFF');
  assert.equal(wav.getUint32(4, true), 36 + 10);
  assert.equal(ascii(8, 8), 'WAVEfmt ');
  assert.equal(wav.getUint16(20, true), 1);
  assert.equal(wav.getUint16(22, true), 1);
  assert.equal(wav.getUint32(24, true), 44100);
  assert.equal(wav.getUint32(28, true), 88200);
  assert.equal(wav.getUint16(34, true), 16);
  assert.equal(ascii(36, 4), 'data');
  assert.equal(wav.getUint32(40, true), 10);
  const samples = [0, 1, 2, 3, 4].map((i) => wav.getInt16(44 + 2 * i, true));
  assert.deepEqual(samples, [0, 32767, -32768, 32767, -16384]);
});

test('recorded blocks join in order', () => {
  assert.deepEqual(Array.from(joinBlocks([Float32Array.from([1, 2]), Float32Array.from([3])])), [1, 2, 3]);
});
