// The app API's declarations (types/qvapkg.d.ts) under tsc: the app that
// `qvapkg create` writes, with one file changed per case, must type-check
// or fail with the expected error.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile, execFileSync } from "node:child_process";
import { cpSync, mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";

const here = path.dirname(new URL(import.meta.url).pathname);
const tool = process.env.QVAPKG_TOOL;
const tsc = path.join(here, "node_modules", ".bin", "tsc");

// [name, file, text, expected error or null]
const cases = [
  ["the created app as it is", null, null, null],
  ["data typed from the definition", "pages/about/about.js", `
Page({
  data: { count: 0, label: 'a' },
  bump() {
    const n = this.data.count + 1;
    this.setData({ count: n, ['label']: String(n) });
    this.setData({ 'list[3].done': true });
    return n.toFixed(0);
  },
  onLoad(query) { this.bump(); console.log(query.id.length, this.route, this.options); },
});`, null],
  ["a method that the page does not have", "pages/about/about.js", `
Page({ data: {}, go() {}, onShow() { this.og(); } });`, "TS2339"],
  ["a data member used as another type", "pages/about/about.js", `
Page({ data: { count: 0 }, onShow() { this.data.count.toUpperCase(); } });`, "TS2339"],
  ["setData of a member with another type", "pages/about/about.js", `
Page({ data: { count: 0 }, onShow() { this.setData({ count: 'many' }); } });`, "TS2322"],
  ["navigateTo with a number for url", "pages/about/about.js", `
Page({ onShow() { qv.navigateTo({ url: 1 }); } });`, "TS2322"],
  ["an option the function does not take", "pages/about/about.js", `
Page({ onShow() { qv.showToast({ title: 'x', icon: 'smile' }); } });`, "TS2322"],
  ["results typed", "pages/about/about.js", `
Page({
  async onShow() {
    const modal = await qv.showModal({ title: 'Sure?' });
    const info = qv.getSystemInfoSync();
    const answer = await qv.request({ url: 'https://api.example.org/x', method: 'POST', data: { a: 1 } });
    qv.showActionSheet({ itemList: ['a'], success(r) { console.log(r.tapIndex.toFixed()); } });
    qv.createSelectorQuery().select('#a').boundingClientRect().exec((rs) => console.log(rs.length));
    console.log(modal.confirm === true, info.windowWidth + 1, answer.statusCode + 1);
    getCurrentPages()[0].setData({ a: 1 });
    getApp().globalData;
  },
});`, null],
  ["a page lifetime in the wrong case", "pages/about/about.js", `
Page({ onload() {} });`, "TS2322"],
  ["an app lifetime in the wrong case", "app.js", `
App({ onlaunch() {} });`, "TS2322"],
  ["a component: properties typed, methods on this", "components/card/card.js", `
Component({
  properties: { title: String, count: { type: Number, value: 0 } },
  data: { open: false },
  lifetimes: { attached() { this.toggle(); } },
  pageLifetimes: { show() {} },
  methods: {
    toggle() {
      this.setData({ open: !this.data.open });
      this.triggerEvent('change', { title: this.data.title.trim(), count: this.properties.count + 1 });
    },
  },
});`, null],
  ["a misspelt component lifetime", "components/card/card.js", `
Component({ lifetimes: { atached() {} } });`, "TS2561"],
  ["a misspelt top-level component lifetime", "components/card/card.js", `
Component({ redy() {} });`, "TS2561"],
  ["a component property used as another type", "components/card/card.js", `
Component({ properties: { count: Number }, methods: { f() { this.data.count.trim(); } } });`, "TS2339"],
  ["a TypeScript page", "pages/typed/typed.ts", `
interface Item { id: number; title: string }
Page({
  data: { items: [] as Item[] },
  add(title: string) { this.setData({ items: this.data.items.concat({ id: 1, title }) }); },
});`, null],
];

test("the declarations accept and refuse what they should", { skip: !tool && "QVAPKG_TOOL is not set" }, async () => {
  const work = mkdtempSync(path.join(tmpdir(), "qvapkg-types-"));
  try {
    const base = path.join(work, "base");
    execFileSync(tool, ["create", base]);
    const runs = cases.map(async ([name, file, text, expected], i) => {
      const app = path.join(work, `case-${i}`);
      cpSync(base, app, { recursive: true });
      symlinkSync(path.join(here, "node_modules"), path.join(app, "node_modules"));
      if (file) {
        const target = path.join(app, file);
        mkdirSync(path.dirname(target), { recursive: true });
        writeFileSync(target, text);
      }
      let output = "";
      try {
        await promisify(execFile)(tsc, ["--noEmit", "-p", app]);
      } catch (error) {
        output = String(error.stdout) + String(error.stderr);
      }
      return { name, expected, output };
    });
    const wrong = [];
    for (const { name, expected, output } of await Promise.all(runs)) {
      const passed = expected === null ? output === "" : output.includes(`error ${expected}`);
      if (!passed) wrong.push(`${name}: expected ${expected ?? "no error"}, got:\n${output || "no error"}`);
    }
    assert.deepEqual(wrong, []);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
});
