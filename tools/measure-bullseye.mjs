// The bullseye's script time per frame at its worst case (24 rings, both particle pools full, 18
// bolts) in Chromium against the real editor, then in the real web view, at both page scales:
//   VELBROOK_PAGEHOST=build/tools/velbrook-pagehost node tools/measure-bullseye.mjs [build dir]
// The page is served with a bundle built with --bench, which fills the pools and times each frame.
import { execFileSync } from "node:child_process";
import { copyFile, mkdtemp, readFile, rm } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { makeHome, openSession, removeHome, sleep } from "../tests/web/harness.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const frames = 600;

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];

const out = await mkdtemp(path.join(os.tmpdir(), "bullseye-bench-"));
try {
  execFileSync(process.execPath, [path.join(root, "WebUI", "build.mjs"), out, "--bench"]);
  const bundle = await readFile(path.join(out, "bundle.js"), "utf8");
  for (const uiScale of [1, 1.3]) {
    const home = await makeHome({ "ui-settings.json": JSON.stringify({ mode: "pro", tourSeen: true, uiScale }) });
    const session = await openSession({ home, context: { viewport: { width: 1000, height: 1100 } }, resources: { "/bundle.js": bundle } });
    try {
      await session.ready;
      await session.waitFor(() => session.page.evaluate(() => window.__kavroUiAlive === true), { timeoutMs: 10_000 });
      for (const [param, value] of [["resonance", 10], ["amount", 1], ["cutoff", 20000], ["width", 1], ["grEnable", 1], ["grMix", 1], ["grFeedback", 0.95]])
        await session.control("setParameter", { param, value });
      await sleep(500);
      const result = await session.page.evaluate((count) => window.__bullseyeBench(count), frames);
      const sorted = result.times.slice(100).sort((a, b) => a - b);
      const pixels = await session.page.evaluate(() => document.getElementById("vizCanvas").width);
      console.log(`scale ${uiScale}: canvas ${pixels} px, ${result.rings} rings, ${result.particles} particles, ${result.bolts} bolts: `
        + `median ${quantile(sorted, 0.5).toFixed(1)} ms, p95 ${quantile(sorted, 0.95).toFixed(1)} ms, `
        + `mean ${(sorted.reduce((sum, t) => sum + t, 0) / sorted.length).toFixed(3)} ms (${sorted.length} frames; the clock ticks in 0.1 ms)`);
    } finally {
      await session.close();
      await removeHome(home);
    }
  }
  console.log("In the real web view:");
  for (const file of ["index.html", "kavro-logo.svg"]) await copyFile(path.join(root, "WebUI", file), path.join(out, file));
  const onscreen = path.resolve(process.argv[2] ?? path.join(root, "build"), "bin", "velbrook-onscreen");
  execFileSync("xvfb-run", ["--auto-servernum", "--server-args=-screen 0 1280x900x24", onscreen, "bullseye", out], { stdio: ["ignore", "inherit", "ignore"] });
} finally {
  await rm(out, { recursive: true, force: true });
}
