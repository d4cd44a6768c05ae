// `qvapkg serve --watch` over many saves of an app with 50 MB of assets:
// each build is served by a fresh instance of the library and the one
// before is released, so the server's resident memory stays within a bound
// (it grew by the package's size with every save before), and its package
// folder holds only the build being served.  Linux only (reads /proc).
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { appendFileSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { randomBytes } from "node:crypto";
import { tmpdir } from "node:os";
import path from "node:path";
import { startServe, tool } from "./qvapkg_server.mjs";

const assetBytes = 50 << 20;
// The highest resident size over a first window of saves is the bound
// that a second window, as long, must stay within.
const warmSaves = 4;
const windowSaves = 6;

function residentBytes(pid) {
  const line = readFileSync(`/proc/${pid}/status`, "utf8").match(/^VmRSS:\s+(\d+) kB/m);
  return Number(line[1]) * 1024;
}

function filesBelow(folder) {
  let files = [];
  for (const name of readdirSync(folder)) {
    const full = path.join(folder, name);
    files = statSync(full).isDirectory() ? files.concat(filesBelow(full)) : files.concat(full);
  }
  return files;
}

async function until(check, what, timeout = 20000) {
  const end = Date.now() + timeout;
  while (!check()) {
    if (Date.now() > end) assert.fail(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

test("memory and disk stay bounded over many saves", { skip: process.platform !== "linux" }, async () => {
  const work = mkdtempSync(path.join(tmpdir(), "qvapkg-e2e-memory-"));
  const source = path.join(work, "big");
  const data = path.join(work, "data");
  execFileSync(tool, ["create", source]);
  mkdirSync(path.join(source, "assets"));
  for (let i = 0; i < 5; i++) {
    writeFileSync(path.join(source, "assets", `blob-${i}.bin`), randomBytes(assetBytes / 5));
  }
  const server = await startServe(["--watch", source], data);
  try {
    const resident = [];
    for (let save = 1; save <= warmSaves + 2 * windowSaves; save++) {
      appendFileSync(path.join(source, "pages/about/about.qvml"), `<text>${save}</text>\n`);
      await until(() => server.output().includes(`as "big-${save + 1}"`), `build ${save + 1}`);
      // The library loads the package whole on its first request.
      const answer = await fetch(server.url);
      assert.equal(answer.status, 200);
      await answer.arrayBuffer();
      resident.push(residentBytes(server.pid));
    }
    const first = Math.max(...resident.slice(warmSaves, warmSaves + windowSaves));
    const second = Math.max(...resident.slice(warmSaves + windowSaves));
    const mb = (bytes) => `${(bytes / 1048576).toFixed(0)} MB`;
    console.log(`resident memory: highest ${mb(first)} over saves ${warmSaves + 1} to ` +
                `${warmSaves + windowSaves}, ${mb(second)} over the next ${windowSaves} ` +
                `(${resident.map(mb).join(" ")})`);
    // Less than one build's worth of growth from one window to the next;
    // a server that keeps every build grows by windowSaves packages.
    assert.ok(second - first < assetBytes,
              `resident memory grew from ${mb(first)} to ${mb(second)}`);
    const packages = filesBelow(data).filter((file) => path.basename(file).startsWith("big-"));
    assert.ok(packages.length <= 2, `the package folder holds ${packages.join(", ")}`);
  } finally {
    await server.stop();
    rmSync(work, { recursive: true, force: true });
  }
});
