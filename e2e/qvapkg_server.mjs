// Starts `qvapkg serve` for the browser tests and measurements, and the
// system's Chromium through playwright-core.
import { spawn, execFileSync } from "node:child_process";
import path from "node:path";
import { createInterface } from "node:readline";
import { chromium } from "playwright-core";

const here = path.dirname(new URL(import.meta.url).pathname);
export const buildDir =
  process.env.QVAPKG_BUILD_DIR ?? path.join(here, "..", "build", "debug");
export const tool = process.env.QVAPKG_TOOL ?? path.join(buildDir, "tools", "qvapkg");
export const examplesDir = path.join(buildDir, "examples");
// Screenshots and other things a run leaves for people to look at.
export const artifactsDir =
  process.env.QVAPKG_E2E_ARTIFACTS ?? path.join(buildDir, "e2e-artifacts");

// Runs `qvapkg serve` with the arguments (plus a free port and the data
// folder) and resolves once it prints the app's URL, with the URL and a
// stop function that resolves with the exit status.
// serve --watch bundles incrementally with npm's esbuild, one of e2e's own
// packages, unless the environment names another.
const esbuildPackage = path.join(here, "node_modules", "esbuild");
export const serveEnvironment = { ...process.env, QVAPKG_ESBUILD_API: process.env.QVAPKG_ESBUILD_API ?? esbuildPackage };

export function startServe(args, dataDir) {
  const server = spawn(tool, ["serve", ...args, "--port", "0", "--data-dir", dataDir], { env: serveEnvironment });
  let errors = "";
  let output = "";
  server.stderr.on("data", (chunk) => { errors += chunk; });
  const exited = new Promise((resolve) => server.once("exit", resolve));
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: server.stdout });
    lines.on("line", (line) => {
      output += line + "\n";
      const match = line.match(/(http:\/\/127\.0\.0\.1:\d+\/)$/);
      if (!match) return;
      resolve({
        url: match[1],
        pid: server.pid,
        errors: () => errors,
        output: () => output,
        async stop() {
          if (server.exitCode === null) server.kill("SIGINT");
          return exited;
        },
      });
    });
    server.once("exit", (code) =>
      reject(new Error(`qvapkg serve exited (${code}):\n${errors}`)));
  });
}

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  try {
    return execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
  } catch {
    throw new Error("chromium is missing: install Debian's chromium package with " +
      "scripts/install-deps.sh chromium (or: sudo apt-get install chromium), or name a " +
      "browser in CHROMIUM");
  }
}

// Headless Chromium; root cannot use its sandbox, so Playwright's
// --no-sandbox stays on for root only. extraArgs: more switches for
// Chromium.
export function launchBrowser(extraArgs = []) {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    chromiumSandbox: process.getuid?.() !== 0,
    args: [
      "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update",
      "--disable-sync",
      ...extraArgs,
    ],
  });
}

// Reads the page on screen from the shell page every few milliseconds, the
// same way before and after a reload (Playwright's own waiting polls more
// slowly the longer it waits, which would add to the times).
export function inView(page, read, wanted) {
  return new Promise((resolve, reject) => {
    const deadline = Date.now() + 10000;
    const poll = () => {
      page.evaluate(read).catch(() => null).then((value) => {
        if (value === wanted) resolve();
        else if (Date.now() > deadline) reject(new Error(`never shown: ${wanted}`));
        else setTimeout(poll, 5);
      });
    };
    poll();
  });
}
