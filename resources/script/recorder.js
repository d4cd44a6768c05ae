// Audio recording script of the app shell page. QvRecorder.start() asks for
// the microphone and resolves to a recorder; recorder.stop() resolves to
// {tempFilePath, duration, size}, the path being a blob URL of a WAV file
// that /script/recorderWorker.js encoded.
(function (root) {
  'use strict';

  const BLOCK_SIZE = 4096;

  function start() {
    if (!root.navigator || !root.navigator.mediaDevices || !root.navigator.mediaDevices.getUserMedia) {
      return Promise.reject(new Error('this browser gives no access to a microphone'));
    }
    return root.navigator.mediaDevices.getUserMedia({ audio: true }).then(function (stream) {
      const Context = root.AudioContext || root.webkitAudioContext;
      const context = new Context();
      const source = context.createMediaStreamSource(stream);
      const processor = context.createScriptProcessor(BLOCK_SIZE, 1, 1);
      const worker = new Worker('/script/recorderWorker.js');
      const startedAt = Date.now();
      worker.postMessage({ command: 'clear' });
      processor.onaudioprocess = function (event) {
        const samples = event.inputBuffer.getChannelData(0).slice();
        worker.postMessage({ command: 'record', samples: samples.buffer }, [samples.buffer]);
      };
      source.connect(processor);
      processor.connect(context.destination);

      return {
        stop: function () {
          source.disconnect();
          processor.disconnect();
          stream.getTracks().forEach(function (t) { t.stop(); });
          return new Promise(function (resolve, reject) {
            worker.onmessage = function (event) {
              if (event.data.command !== 'exported') return;
              worker.terminate();
              context.close();
              const blob = new Blob([event.data.wav], { type: 'audio/wav' });
              resolve({ tempFilePath: URL.createObjectURL(blob), duration: Date.now() - startedAt, size: blob.size });
            };
            worker.onerror = function (error) {
              worker.terminate();
              reject(new Error('encoding the recording failed: ' + error.message));
            };
            worker.postMessage({ command: 'export', sampleRate: context.sampleRate });
          });
        }
      };
    });
  }

  root.QvRecorder = { start: start };
})(window);
