// The projects home's time to interactive: cold loads (a fresh browser context each, so nothing is cached) of
// the home under `pagora serve` (PAGORA_BIN, default build/pagora) with one recent project, beside a page
// holding one button served from loopback by a minimal Node server, loads of the two interleaved.
// A load is interactive once its marker is drawn (the home: the recent project's row, which needs the back
// end's answer) and the main thread has had no long task for QUIET_MS; the figure is the later of the
// marker's time and the end of the last long task, from the start of the navigation.
//   node bench/home_load_bench.mjs [--runs N]   (or the number of runs alone; 5 by default)
import { createServer } from 'node:http';
import { launchBrowser, ok, startServe } from '../ui/e2e/harness.mjs';

const runsAt = process.argv.indexOf('--runs');
const RUNS = Number(runsAt > 0 ? process.argv[runsAt + 1] : process.argv[2] ?? 5);
if (!(RUNS >= 1)) {
  console.error('usage: --runs N, N at least 1');
  process.exit(2);
}
const QUIET_MS = 500;
const REFERENCE_HTML = '<!doctype html><html><head><meta charset="utf-8"><title>Blank</title></head><body><button id="ready">Ready</button></body></html>';

/** Records when the marker is first in the page and when each long task ends. */
function probe(selector) {
  window.__longTaskEnds = [];
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.__longTaskEnds.push(entry.startTime + entry.duration);
  }).observe({ type: 'longtask', buffered: true });
  const look = () => {
    if (window.__shownAt === undefined && document.querySelector(selector)) window.__shownAt = performance.now();
  };
  new MutationObserver(look).observe(document, { childList: true, subtree: true });
  look();
}

async function load(browser, url, selector) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  try {
    const page = await context.newPage();
    await page.addInitScript(probe, selector);
    await page.goto(url);
    await page.waitForFunction(
      (quiet) => {
        if (window.__shownAt === undefined) return false;
        const last = Math.max(window.__shownAt, ...window.__longTaskEnds);
        return performance.now() - last >= quiet;
      },
      QUIET_MS,
      { polling: 50, timeout: 30_000 },
    );
    return await page.evaluate(() => {
      const scripts = performance.getEntriesByType('resource').filter((entry) => entry.initiatorType === 'script' || entry.name.endsWith('.js'));
      return {
        interactive: Math.max(window.__shownAt, ...window.__longTaskEnds),
        scriptBytes: scripts.reduce((sum, entry) => sum + entry.decodedBodySize, 0),
        scripts: scripts.length,
      };
    });
  } finally {
    await context.close();
  }
}

const stats = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return { median_ms: +sorted[Math.floor(sorted.length / 2)].toFixed(1), min_ms: +sorted[0].toFixed(1), max_ms: +sorted.at(-1).toFixed(1) };
};

async function main() {
  const server = await startServe();
  const reference = createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    response.end(REFERENCE_HTML);
  });
  await new Promise((resolve) => reference.listen(0, '127.0.0.1', resolve));
  const referenceUrl = `http://127.0.0.1:${reference.address().port}/`;
  const browser = await launchBrowser();
  try {
    const settings = await ok(server, 'get_settings');
    await ok(server, 'update_settings', { settings: { ...settings, setup_completed: true, walkthrough_completed: true, provider_type: 'none' } });
    const project = await ok(server, 'create_project', { name: 'Harbour Lights' });
    await ok(server, 'close_project', { projectId: project.project_id });
    const home = [];
    const blank = [];
    let bytes = null;
    // One load of each first, not counted: it starts the browser's own processes.
    await load(browser, server.address, '.welcome__row');
    await load(browser, referenceUrl, '#ready');
    for (let run = 0; run < RUNS; run += 1) {
      const result = await load(browser, server.address, '.welcome__row');
      console.error(`run ${run + 1}: home ${result.interactive.toFixed(1)} ms`);
      home.push(result.interactive);
      bytes = { script_bytes: result.scriptBytes, scripts: result.scripts };
      blank.push((await load(browser, referenceUrl, '#ready')).interactive);
    }
    const homeStats = stats(home);
    const blankStats = stats(blank);
    console.log(
      JSON.stringify(
        { runs: RUNS, quiet_ms: QUIET_MS, home: { ...homeStats, ...bytes }, blank_page: blankStats, ratio: +(homeStats.median_ms / blankStats.median_ms).toFixed(2) },
        null,
        2,
      ),
    );
  } finally {
    await server.stop();
    reference.close();
    await browser.close().catch(() => {});
  }
}

await main();
