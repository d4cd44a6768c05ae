'use strict';
// The direct channel between the service and a view (shared/direct-channel.js)
// as the two bridge scripts run it: loaded into a fresh context with a
// window whose parent records what reaches it, and real MessageChannels.
const test = require('node:test');
const assert = require('node:assert/strict');
const vm = require('node:vm');
const runtime = require('./runtime_scripts.js');

const ORIGIN = 'http://127.0.0.1:9';

function loadBridge(name) {
  const toParent = [];
  const listeners = [];
  const parent = { postMessage: (message) => toParent.push(message) };
  const window = {
    location: { origin: ORIGIN }, parent,
    addEventListener: (type, listener) => { if (type === 'message') listeners.push(listener); }
  };
  const context = vm.createContext({ window, queueMicrotask, console });
  vm.runInContext(runtime.read(name), context);
  const received = [];
  return {
    window, toParent, received,
    // A message as the browser delivers it to the frame.
    fromWindow: (source, origin, data, ports) =>
      listeners.forEach((l) => l({ source, origin, data, ports: ports || [] })),
    listen: (bridge) => bridge.onMessage((message, more) => received.push([message.sdkName, message.viewId, more]))
  };
}

// What arrives on a port within a turn of the event loop, as arrays.
function collect(port) {
  const batches = [];
  port.onmessage = (event) => batches.push(event.data);
  return batches;
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 20));

// The service bridge, listened to, with a port from the shell for view 3.
function connectedService() {
  const service = loadBridge('script/bridge.js');
  const bridge = service.window.__qvBridge__;
  service.listen(bridge);
  const pair = new MessageChannel();
  service.fromWindow(service.window.parent, ORIGIN, { sdkName: 'viewChannel', viewId: 3 }, [pair.port1]);
  return { service, bridge, pair };
}

test('the service sends a view its messages of one task on the view\'s port, as one array', async () => {
  const { service, bridge, pair } = connectedService();
  const batches = collect(pair.port2);
  bridge.send({ sdkName: 'setData', viewId: 3, patch: [[['a'], 1]], reset: true });
  bridge.send({ sdkName: 'setData', viewId: 3, patch: [[['a'], 2]], reset: false });
  bridge.send({ sdkName: 'viewCall', viewId: 3, callbackId: 1, call: 'pageScrollTo', args: {} });
  bridge.send({ sdkName: 'setData', viewId: 4, patch: [], reset: true });
  bridge.send({ sdkName: 'invokeApi', callbackId: 2, api: 'showToast', args: {} });
  await settle();
  assert.deepEqual(batches.map((b) => b.map((m) => m.sdkName)), [['setData', 'setData', 'viewCall']]);
  assert.deepEqual(service.toParent.map((m) => [m.sdkName, m.viewId]), [['setData', 4], ['invokeApi', undefined]]);
  pair.port1.close();
});

test('the service takes from a view\'s port only what a view may send, stamped with the port\'s view', async () => {
  const { service, bridge, pair } = connectedService();
  const cases = [
    [[{ sdkName: 'viewEvent', viewId: 9, handler: 'onTap' }, { sdkName: 'pageCreate', viewId: 3 },
      { sdkName: 'apiResult', callbackId: 1 }, null, 'text', { sdkName: 'componentReady', componentId: 2 }]],
    [{ sdkName: 'viewEvent', handler: 'notAnArray' }],
    ['viewEvent']
  ];
  for (const [data] of cases) pair.port2.postMessage(data);
  await settle();
  assert.deepEqual(service.received, [['viewEvent', 3, true], ['componentReady', 3, false]]);
  // Gone with its page: nothing more arrives.
  bridge.closeView(3);
  pair.port2.postMessage([{ sdkName: 'viewEvent', handler: 'late' }]);
  await settle();
  assert.equal(service.received.length, 2);
});

test('a port is taken only from the frame\'s parent of its own origin', async () => {
  const service = loadBridge('script/bridge.js');
  const bridge = service.window.__qvBridge__;
  const cases = [
    ['another window', {}, ORIGIN],
    ['another origin', service.window.parent, 'http://127.0.0.1:10']
  ];
  for (const [name, source, origin] of cases) {
    const pair = new MessageChannel();
    service.fromWindow(source, origin, { sdkName: 'viewChannel', viewId: 3 }, [pair.port1]);
    const batches = collect(pair.port2);
    bridge.send({ sdkName: 'setData', viewId: 3, patch: [], reset: true });
    await settle();
    assert.deepEqual(batches, [], name);
    pair.port1.close();
  }
  assert.equal(service.toParent.length, cases.length, 'the messages went to the shell instead');
});

test('a view keeps its first port, sends the service\'s messages on it and takes only the service\'s', async () => {
  const view = loadBridge('script/ViewBridge.js');
  const bridge = view.window.ViewBridge;
  view.listen(bridge);
  bridge.send({ sdkName: 'viewEvent', handler: 'early' });
  const first = new MessageChannel();
  const second = new MessageChannel();
  view.fromWindow(view.window.parent, ORIGIN, { sdkName: 'viewChannel' }, [first.port1]);
  view.fromWindow(view.window.parent, ORIGIN, { sdkName: 'viewChannel' }, [second.port1]);
  const onFirst = collect(first.port2);
  const onSecond = collect(second.port2);
  bridge.send({ sdkName: 'viewEvent', handler: 'onTap' });
  bridge.send({ sdkName: 'viewRendered' });
  first.port2.postMessage([{ sdkName: 'setData', patch: [] }, { sdkName: 'pageCreate' }, { sdkName: 'viewCall', callbackId: 1 }]);
  second.port2.postMessage([{ sdkName: 'setData', patch: [] }]);
  await settle();
  assert.deepEqual(view.toParent.map((m) => m.sdkName + (m.handler ? ' ' + m.handler : '')), ['viewEvent early', 'viewRendered']);
  assert.deepEqual(onFirst.map((b) => b.map((m) => m.handler)), [['onTap']]);
  assert.deepEqual(onSecond, []);
  assert.deepEqual(view.received, [['setData', undefined, true], ['viewCall', undefined, false]]);
  first.port1.close();
  second.port1.close();
});
