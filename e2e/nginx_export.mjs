// Exports a package with `qvapkg export` and serves the export with nginx on
// loopback, on a free port, with a configuration written into a folder of
// the caller's: the static form of the app, as a web server would carry it.
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import { tool } from "./qvapkg_server.mjs";

function nginxPath() {
  if (process.env.NGINX) return process.env.NGINX;
  for (const candidate of ["/usr/sbin/nginx", "/usr/local/sbin/nginx"]) {
    if (fs.existsSync(candidate)) return candidate;
  }
  return "nginx";
}

// A port that was free a moment ago; nginx is retried on another when it
// lost the race for it.
function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once("error", reject);
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

function accepts(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, "127.0.0.1");
    socket.once("connect", () => { socket.destroy(); resolve(true); });
    socket.once("error", () => resolve(false));
  });
}

// Runs `qvapkg export PACKAGE DIR` and returns DIR.
export function exportPackage(packageFile, dir) {
  execFileSync(tool, ["export", packageFile, dir], { stdio: ["ignore", "ignore", "pipe"] });
  return dir;
}

function nginxConfig(work, port, siteConfig) {
  return [
    "worker_processes 1;",
    `pid ${work}/nginx.pid;`,
    `error_log ${work}/error.log;`,
    "events { worker_connections 256; }",
    "http {",
    `  access_log ${work}/access.log;`,
    ...["client_body", "proxy", "fastcgi", "uwsgi", "scgi"].map(
      (kind) => `  ${kind}_temp_path ${work}/${kind};`),
    "  server {",
    `    listen 127.0.0.1:${port};`,
    `    include ${siteConfig};`,
    "  }",
    "}",
    "",
  ].join("\n");
}

// Starts nginx on the export in exportDir; resolves with its URL, the access
// log and a stop function.  When the tests run as root, nginx's workers run
// as another user: the folders on the way to the export must be open to it.
export async function startNginx(exportDir, work) {
  fs.mkdirSync(work, { recursive: true });
  for (let attempt = 0; attempt < 5; attempt++) {
    const port = await freePort();
    const config = path.join(work, "nginx.conf");
    fs.writeFileSync(config, nginxConfig(work, port, path.join(exportDir, "nginx.conf")));
    const child = spawn(nginxPath(),
      ["-e", path.join(work, "error.log"), "-p", work, "-c", config, "-g", "daemon off;"],
      { stdio: ["ignore", "ignore", "pipe"] });
    let errors = "";
    child.stderr.on("data", (chunk) => { errors += chunk; });
    let failedToRun = null;
    child.once("error", (error) => { failedToRun = error; });
    const exited = new Promise((resolve) => child.once("close", resolve));
    const deadline = Date.now() + 10000;
    while (child.exitCode === null && !failedToRun && Date.now() < deadline &&
           !(await accepts(port))) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    if (child.exitCode === null && (await accepts(port))) {
      return {
        url: `http://127.0.0.1:${port}/`,
        accessLog: () => fs.readFileSync(path.join(work, "access.log"), "utf8"),
        async stop() {
          if (child.exitCode === null) child.kill("SIGTERM");
          return exited;
        },
      };
    }
    if (failedToRun) {
      throw new Error(`cannot run ${nginxPath()} (scripts/install-deps.sh installs nginx-light): ${failedToRun.message}`);
    }
    child.kill("SIGKILL");
    await exited;
    const log = fs.existsSync(path.join(work, "error.log"))
      ? fs.readFileSync(path.join(work, "error.log"), "utf8") : "";
    if (!/Address already in use/.test(log + errors)) {
      throw new Error(`nginx did not start:\n${errors}\n${log}`);
    }
  }
  throw new Error("nginx found no free port on 127.0.0.1");
}
