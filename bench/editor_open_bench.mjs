// Opening the Editor on a long book: from the click on the rail's Editor button to the frame that paints the opening
// chapter's prose (timed in the page) and to the manuscript area's "ready" class (it fades in from transparent over
// 0.15 s from then), and on to the last scene file read (the progress in the status bar gone), in headless Chromium
// against `pagora serve` (PAGORA_BIN, default build/pagora). Each run is a cold page load that restores the project
// left open, clicked once the Workspace shows its first scene card. Beside it, measured in the same page and run:
// one `read_manuscript` round trip; the least a page must do to show the chapter, the book's outline read and then
// the opening chapter's scene files six at a time; and every scene file of the book read six at a time, as the
// Editor reads them (the reference for the whole book). With --trace FILE, the last open's Chromium trace.
//   node bench/editor_open_bench.mjs [--scenes 300] [--runs 5] [--trace FILE]
import { execFileSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser, ok, startServe } from '../ui/e2e/harness.mjs';
import { median } from './bench_support.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at < 0 ? fallback : Number(process.argv[at + 1]);
};
const SCENES = option('--scenes', 300);
const RUNS = option('--runs', 5);
// The timeline with the script's samples, so a trace shows which functions the time went to.
const TRACE_CATEGORIES = ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'v8.execute', 'disabled-by-default-v8.cpu_profiler', 'blink.user_timing'];
const TRACE = process.argv.includes('--trace') ? process.argv[process.argv.indexOf('--trace') + 1] : null;

/** A book of SCENES scenes in chapters of ten, written into the project's folder (bench/long_book.py); answers
 * the scene files' paths in book order and the opening chapter's. */
async function makeBook(server) {
  const project = await ok(server, 'create_project', { name: 'Long Book' });
  const wd = project.working_directory;
  const paths = JSON.parse(execFileSync('python3', [join(here, 'long_book.py'), join(wd, 'database.sqlite'), wd, String(SCENES)], { encoding: 'utf8' }));
  return { projectId: project.project_id, paths, chapterPaths: paths.slice(0, 10) };
}

const figures = (values) => ({ median_ms: +median(values).toFixed(1), min_ms: +Math.min(...values).toFixed(1), max_ms: +Math.max(...values).toFixed(1) });

/** In the page, from its start: the click's moment, the prose's first paragraph in the document, the end of the
 * frame that paints it, and the manuscript area's "ready" class, from which it fades in (it is transparent before). */
function probe() {
  const state = { click: null, prose: null, painted: null, ready: null };
  state.done = new Promise((resolve) => {
    state.finish = resolve;
  });
  window.__editorOpen = state;
  const shown = () => document.querySelector('.editor__prose p')?.textContent === 'Scene 0 begins here.';
  const settle = () => {
    if (state.painted !== null && state.ready !== null) state.finish();
  };
  addEventListener(
    'click',
    () => {
      if (state.click !== null) return;
      state.click = performance.now();
      new MutationObserver((_records, observer) => {
        if (state.prose === null && shown()) {
          state.prose = performance.now();
          // After the frame's own work: its paint has been issued once a task queued from its animation frame runs.
          requestAnimationFrame(() => {
            const channel = new MessageChannel();
            channel.port1.onmessage = () => {
              state.painted = performance.now();
              settle();
            };
            channel.port2.postMessage(null);
          });
        }
        if (state.prose !== null && state.ready === null && document.querySelector('.editor__manuscript--ready .editor__prose')) {
          state.ready = performance.now();
          observer.disconnect();
          settle();
        }
      }).observe(document.documentElement, { childList: true, subtree: true, characterData: true, attributes: true, attributeFilter: ['class'] });
    },
    { capture: true },
  );
}

/** One open after a cold load: the click to the first scene's prose painted, then to the last file read; whether
 * progress was shown. With `trace`, Chromium's trace of the click and what follows it goes there. */
async function openOnce(browser, page, address, trace) {
  await page.goto(address);
  const rail = page.getByRole('navigation', { name: 'Pagora navigation' });
  await page.locator('.scene-card').first().waitFor({ timeout: 600000 });
  // The page's script for this harness is set up before the click, and nothing polls the page while it opens.
  await page.evaluate(() => window.__editorOpen.click);
  if (trace) await browser.startTracing(page, { path: trace, screenshots: false, categories: TRACE_CATEGORIES });
  const started = performance.now();
  await rail.getByRole('button', { name: 'Editor' }).click();
  await page.evaluate(() => window.__editorOpen.done);
  if (trace) await browser.stopTracing();
  const { click, painted, ready } = await page.evaluate(() => ({ click: window.__editorOpen.click, painted: window.__editorOpen.painted, ready: window.__editorOpen.ready }));
  const progress = await page.locator('.editor-status-bar__loading').count();
  await page.locator('.editor-status-bar__loading').waitFor({ state: 'detached', timeout: 600000 });
  return { prose: painted - click, ready: ready - click, whole: performance.now() - started, progress: progress > 0 };
}

/** The references, in the page: one read round trip (median of 50); the book's outline and then the opening
 * chapter's scene files with six reads in flight; the whole book's files read six at a time, as the Editor reads them. */
async function references(page, projectId, paths, chapterPaths) {
  return page.evaluate(
    async ({ projectId: id, paths: all, chapter }) => {
      const token = new URLSearchParams(location.search).get('token');
      const invoke = (cmd, args) =>
        fetch('/ipc/invoke', {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'X-Pagora-Token': token },
          body: JSON.stringify({ cmd, args: { projectId: id, ...args } }),
        }).then((response) => response.json());
      const read = (manuscriptPath) => invoke('read_manuscript', { manuscriptPath });
      const one = [];
      for (let index = 0; index < 50; index += 1) {
        const started = performance.now();
        await read(all[index % all.length]);
        one.push(performance.now() - started);
      }
      const inFlight = async (list) => {
        let next = 0;
        const lane = async () => {
          while (next < list.length) await read(list[next++]);
        };
        const started = performance.now();
        await Promise.all(Array.from({ length: Math.min(6, list.length) }, lane));
        return performance.now() - started;
      };
      const outlineStarted = performance.now();
      await invoke('get_workspace_data', {});
      await inFlight(chapter);
      const chapterRead = performance.now() - outlineStarted;
      const bookRead = await inFlight(all);
      return { one: one.sort((a, b) => a - b)[25], chapter: chapterRead, book: bookRead };
    },
    { projectId, paths, chapter: chapterPaths },
  );
}

async function main() {
  const server = await startServe();
  const browser = await launchBrowser();
  try {
    const settings = await ok(server, 'get_settings');
    await ok(server, 'update_settings', { settings: { ...settings, setup_completed: true, walkthrough_completed: true, provider_type: 'none' } });
    const { projectId, paths, chapterPaths } = await makeBook(server);
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.addInitScript(probe);
    const prose = [];
    const ready = [];
    const whole = [];
    const oneRead = [];
    const chapterReads = [];
    const bookReads = [];
    let progressShown = 0;
    // Not counted: the browser starts its own processes.
    await openOnce(browser, page, server.address, null);
    // Open and references interleaved, so both meet the same load on the machine.
    for (let run = 0; run < RUNS; run += 1) {
      const open = await openOnce(browser, page, server.address, run === RUNS - 1 ? TRACE : null);
      prose.push(open.prose);
      ready.push(open.ready);
      whole.push(open.whole);
      if (open.progress) progressShown += 1;
      const reference = await references(page, projectId, paths, chapterPaths);
      oneRead.push(reference.one);
      chapterReads.push(reference.chapter);
      bookReads.push(reference.book);
    }
    console.log(
      JSON.stringify(
        {
          scenes: paths.length,
          runs: RUNS,
          click_to_chapter_prose: figures(prose),
          click_to_manuscript_ready_fading_in: figures(ready),
          click_to_whole_book_read: figures(whole),
          progress_shown_in_runs: progressShown,
          reference_one_read_round_trip: figures(oneRead),
          reference_outline_then_opening_chapter_six_in_flight: figures(chapterReads),
          reference_book_read_six_in_flight: figures(bookReads),
          ratio_prose_to_chapter_read: +(median(prose) / median(chapterReads)).toFixed(3),
          ratio_whole_to_book_read: +(median(whole) / median(bookReads)).toFixed(3),
        },
        null,
        2,
      ),
    );
  } finally {
    await browser.close();
    await server.stop();
  }
}

await main();
