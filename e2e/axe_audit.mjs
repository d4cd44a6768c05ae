// Runs axe-core inside every frame of a page (the app shell, the service
// frame and each view frame) and gathers what it finds.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const axeSource = readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

// Each frame is audited on its own, so axe's own descent into frames is
// off and so is its rule that reports frames it did not enter.
async function auditFrame(frame) {
  await frame.evaluate(axeSource);
  return frame.evaluate(async () => {
    const result = await window.axe.run(document, {
      iframes: false,
      rules: { "frame-tested": { enabled: false } },
    });
    return result.violations.map((v) => ({
      id: v.id, impact: v.impact, help: v.help,
      targets: v.nodes.map((n) => n.target.join(" ") + (n.failureSummary ? ": " + n.failureSummary.split("\n").slice(1).join(" ").trim() : "")),
    }));
  });
}

// The violations of every frame of the page, each with the frame's URL.
export async function auditPage(page) {
  const found = [];
  for (const frame of page.frames()) {
    for (const violation of await auditFrame(frame)) found.push({ frame: new URL(frame.url()).pathname, ...violation });
  }
  return found;
}

// Only what keeps people out: critical and serious violations, one line each.
export function blocking(violations) {
  return violations
    .filter((v) => v.impact === "critical" || v.impact === "serious")
    .map((v) => `${v.frame}: ${v.impact} ${v.id} (${v.help}): ${v.targets.join("; ")}`);
}
