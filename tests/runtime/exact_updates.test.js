'use strict';
// The view's incremental updates against a fresh render. Random pages (from
// the grammar the compiler accepts, built by the real compiler) get random
// setData calls and navigations in a simulated tab; after every step the
// live page must look exactly like the same page opened anew with the data
// as it now is, and every live component must have heard its page being
// hidden and shown. A failure prints its seed and the smallest case that
// still fails; such cases are kept in support/found_cases.js.
//
// QVAPKG_MODEL_SEED and QVAPKG_MODEL_CASES choose other seeds and more cases.
const test = require('node:test');
const assert = require('node:assert/strict');
const { newCase, createRandom, applyChanges } = require('./support/random_case.js');
const { buildApp, writtenCase, pageName, qvapkgCommand } = require('./support/built_app.js');
const { createTab } = require('./support/simulated_tab.js');
const { snapshot, firstDifference } = require('./support/dom_snapshot.js');
const FOUND = require('./support/found_cases.js');

const BASE_SEED = Number(process.env.QVAPKG_MODEL_SEED) || 20240;
const CASES = Number(process.env.QVAPKG_MODEL_CASES) || 150;

function pageElement(tab) {
  const view = tab.topView();
  return view && view.root.document.body.querySelector('.qv-page');
}

function componentHosts(node) {
  let count = 0;
  for (const el of node.querySelectorAll('*')) {
    if (el.shadowRoot) count += 1 + componentHosts(el.shadowRoot);
  }
  return count;
}

function tabGlobals(data) {
  return { __modelData: data, __modelPages: [], __modelLog: [], __modelIds: 0 };
}

/** Renders a page afresh from data alone, in a tab kept for that. */
function createOracle(app) {
  const tab = createTab(app, createRandom(1), tabGlobals({}));
  return async function freshRender(page, data) {
    tab.context.__modelData = data;
    tab.navigate('reLaunch', '/' + page);
    await tab.settle();
    return snapshot(pageElement(tab));
  };
}

function aliveCards(log) {
  const alive = new Set();
  for (const [what, id] of log) {
    if (what === 'attached') alive.add(id);
    if (what === 'detached') alive.delete(id);
  }
  return alive;
}

/**
 * Where the page heard it was hidden or shown, the cards alive at that
 * moment must hear it right after (the service tells them in the same turn).
 * Returns what went wrong, or null.
 */
function missedPageLifetimes(log) {
  const alive = new Set();
  for (let i = 0; i < log.length; i++) {
    const [what, id] = log[i];
    if (what === 'attached') alive.add(id);
    if (what === 'detached') alive.delete(id);
    if (what !== 'page show' && what !== 'page hide') continue;
    const event = what.slice(5);
    const heard = [];
    for (let j = i + 1; j < log.length && log[j][0] === event; j++) heard.push(log[j][1]);
    const expected = Array.from(alive).sort((a, b) => a - b);
    heard.sort((a, b) => a - b);
    if (JSON.stringify(heard) !== JSON.stringify(expected)) {
      return 'cards ' + JSON.stringify(expected) + ' were alive when the page heard "' + what + '", ' + JSON.stringify(heard) + ' heard pageLifetimes.' + event;
    }
  }
  return null;
}

/**
 * Runs one written case; returns null, or what went wrong at which step.
 */
async function runCase(app, page, theCase, freshRender) {
  const tab = createTab(app, createRandom(theCase.seed + 7919), tabGlobals(theCase.data));
  const log = tab.context.__modelLog;
  tab.navigate('appLaunch', '/' + page);
  await tab.settle();
  let data = theCase.data;
  for (let i = 0; i < theCase.steps.length; i++) {
    const step = theCase.steps[i];
    const fail = (what) => ({ step: i, message: 'step ' + i + ' (' + JSON.stringify(step) + '): ' + what });
    if (step.navigate) {
      tab.navigate('navigateTo', '/pages/cover/cover');
      await tab.settle();
      if (step.set) tab.context.__modelPages[0].setData(step.set);
      tab.navigate('navigateBack', '', 1);
      await tab.settle();
      const missed = missedPageLifetimes(log);
      if (missed) return fail(missed);
    } else {
      tab.context.__modelPages[0].setData(step.set);
      await tab.settle();
    }
    if (step.set) data = applyChanges(data, step.set);
    const live = pageElement(tab);
    const expected = await freshRender(page, data);
    const actual = snapshot(live);
    if (actual !== expected) return fail(firstDifference(expected, actual));
    const hosts = componentHosts(live);
    const alive = aliveCards(log).size;
    if (hosts !== alive) return fail(hosts + ' components on the page, ' + alive + ' alive in the service');
  }
  if (tab.errors.length) return { step: theCase.steps.length, message: 'errors: ' + tab.errors.join('\n') };
  return null;
}

/** Runs written cases in one build; returns the failures by index. */
async function runAll(written) {
  const app = buildApp(written);
  const freshRender = createOracle(app);
  const failures = [];
  for (let i = 0; i < written.length; i++) {
    const failure = await runCase(app, pageName(i), written[i], freshRender);
    if (failure) failures.push(Object.assign({ index: i }, failure));
  }
  return failures;
}

// ---------------------------------------------------------------------------
// Shrinking: the smallest case, step list and template that still fail.

async function fails(theCase) {
  try {
    return (await runAll([writtenCase(theCase)])).length > 0;
  } catch (error) {
    return false; // a smaller template the compiler refuses is no smaller case
  }
}

/** Every list of nodes in a case, to take nodes out of. */
function nodeLists(theCase) {
  const lists = [];
  const walk = (list) => { lists.push(list); for (const n of list) if (n.children) walk(n.children); };
  walk(theCase.tree);
  for (const c of theCase.components) walk(c.tree);
  for (const body of Object.values(theCase.templates)) walk(body);
  return lists;
}

/** The ways to make a case smaller, each one edit that may not apply. */
function smallerEdits(theCase) {
  const edits = [];
  for (const name of Object.keys(theCase.templates)) edits.push((c) => delete c.templates[name]);
  for (const name of Object.keys(theCase.data)) edits.push((c) => delete c.data[name]);
  for (let i = theCase.steps.length - 1; i >= 0; i--) edits.push((c) => c.steps.splice(i, 1).length > 0);
  nodeLists(theCase).forEach((list, l) => {
    for (let i = list.length - 1; i >= 0; i--) {
      const at = (c) => { const found = nodeLists(c)[l]; return found && found[i] ? found : null; };
      edits.push((c) => { const found = at(c); return found ? found.splice(i, 1).length > 0 : false; });
      edits.push((c) => {
        const found = at(c);
        if (!found || !found[i].children || found[i].children.length === 0) return false;
        found.splice(i, 1, ...found[i].children);
        return true;
      });
      for (const name of Object.keys(list[i].attrs || {})) {
        edits.push((c) => {
          const found = at(c);
          if (!found || !found[i].attrs || !(name in found[i].attrs)) return false;
          delete found[i].attrs[name];
          return true;
        });
      }
    }
  });
  return edits;
}

async function shrink(theCase) {
  let best = structuredClone(theCase);
  let budget = 400;
  for (let progress = true; progress && budget > 0;) {
    progress = false;
    for (const edit of smallerEdits(best)) {
      if (budget <= 0) break;
      const candidate = structuredClone(best);
      if (!edit(candidate)) continue;
      budget--;
      if (await fails(candidate)) {
        best = candidate;
        progress = true;
        break; // the edits were listed for the larger case
      }
    }
  }
  return best;
}

// ---------------------------------------------------------------------------

const skip = qvapkgCommand() ? false : 'needs the qvapkg command: build it, or set QVAPKG_COMMAND';

test('cases found before still render exactly', { skip }, async () => {
  const failures = await runAll(FOUND);
  assert.deepEqual(failures.map((f) => 'seed ' + FOUND[f.index].seed + ', ' + f.message), []);
});

test('random pages render exactly after every change and navigation', { skip }, async (t) => {
  t.diagnostic(CASES + ' cases, seeds ' + BASE_SEED + ' to ' + (BASE_SEED + CASES - 1));
  const cases = Array.from({ length: CASES }, (_, i) => newCase(BASE_SEED + i));
  const failures = await runAll(cases.map(writtenCase));
  if (failures.length === 0) return;
  const first = failures[0];
  const smallest = await shrink(cases[first.index]);
  const again = await runAll([writtenCase(smallest)]);
  assert.fail(failures.length + ' of ' + CASES + ' cases failed (seeds ' + failures.map((f) => cases[f.index].seed).join(', ') +
    '). The smallest case from seed ' + smallest.seed + ', to keep in support/found_cases.js:\n' +
    JSON.stringify(writtenCase(smallest), null, 1) + '\n' + (again[0] ? again[0].message : first.message));
});
