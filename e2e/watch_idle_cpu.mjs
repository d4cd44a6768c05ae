// Measures the processor time that `qvapkg serve --watch` uses while
// nothing changes, on a source folder of 3,000 files (the app that
// `qvapkg create` writes plus 2,988 static files in 60 folders), and, as a
// reference from the same run, the time of one save that it rebuilds.
// Linux only (reads /proc).  A measurement, not a test:
//
//   node e2e/watch_idle_cpu.mjs
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { startServe, tool } from "./qvapkg_server.mjs";

const idleSeconds = 10;
const work = mkdtempSync(path.join(tmpdir(), "qvapkg-watch-idle-"));
const source = path.join(work, "app");
execFileSync(tool, ["create", source]);
let files = 0;
const count = (folder) => {
  for (const name of readdirSync(folder)) {
    const full = path.join(folder, name);
    if (statSync(full).isDirectory()) count(full);
    else files++;
  }
};
count(source);
for (let i = 0; files < 3000; i++) {
  const folder = path.join(source, "assets", `set${i % 60}`);
  mkdirSync(folder, { recursive: true });
  writeFileSync(path.join(folder, `file${i}.txt`), `static file ${i}\n`);
  files++;
}

const ticksPerSecond = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));
const server = await startServe(["--watch", source], path.join(work, "data"));
// The server prints its URL after the first build; its process is the
// newest child named qvapkg of this one.
const pid = execFileSync("pgrep", ["-n", "-P", String(process.pid), "qvapkg"], { encoding: "utf8" }).trim();
const cpuTicks = () => {
  const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return Number(fields[11]) + Number(fields[12]);  // utime + stime
};
try {
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const idleStart = cpuTicks();
  await new Promise((resolve) => setTimeout(resolve, idleSeconds * 1000));
  const idle = (cpuTicks() - idleStart) / ticksPerSecond;

  const saveStart = cpuTicks();
  const builds = () => (server.output().match(/^Built /gm) || []).length;
  const before = builds();
  const style = path.join(source, "pages", "notes", "notes.qvss");
  writeFileSync(style, readFileSync(style, "utf8") + "\n.probe { color: red; }\n");
  while (builds() === before) await new Promise((resolve) => setTimeout(resolve, 10));
  const save = (cpuTicks() - saveStart) / ticksPerSecond;

  console.log(`${files} files; idle for ${idleSeconds} s: ${idle.toFixed(2)} s of processor time ` +
    `(${(100 * idle / idleSeconds).toFixed(2)} % of a core); one save rebuilt: ${save.toFixed(2)} s`);
} finally {
  await server.stop();
  rmSync(work, { recursive: true, force: true });
}
