// The Workspace board of a large project in headless Chromium against `pagora serve` (PAGORA_BIN, default
// build/pagora): a load of the page that restores the project's board, timed from the navigation's start to the
// first column drawn (first render) and to the page being idle (time to interactive: the end of the last long
// task, with 500 ms without one after it), and the longest task on the way. Projects of 100 (the reference), 1,000 and 5,000 scenes in chapters of 20, each measured RUNS times
// in a fresh page of the same run.
//   node bench/board_bench.mjs [--runs N]
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { launchBrowser, ok, startServe } from '../ui/e2e/harness.mjs';

const SIZES = [100, 1000, 5000];
const SCENES_PER_CHAPTER = 20;
const QUIET_MS = 500;
const runsAt = process.argv.indexOf('--runs');
const RUNS = runsAt > 0 ? Number(process.argv[runsAt + 1]) : 3;

// Rows and files written straight into the project's database and folder, as a long book would hold them.
const FILL = `
import os, sqlite3, sys, uuid
import { median } from './bench_support.mjs';
db_path, wd, scenes, per_chapter = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
db = sqlite3.connect(db_path)
book = db.execute("SELECT id FROM books").fetchone()[0]
first = db.execute("SELECT id FROM chapters WHERE chapter_type = 'regular'").fetchone()[0]
db.execute("DELETE FROM scenes WHERE chapter_id = ?", (first,))
db.execute("DELETE FROM chapters WHERE id = ?", (first,))
words = "the tide came in over the pier while gulls waited and lanterns swung".split()
for c in range(scenes // per_chapter):
    chapter = str(uuid.uuid4())
    db.execute("INSERT INTO chapters (id, book_id, name, sort_order, chapter_type, summary) VALUES (?, ?, ?, ?, 'regular', ?)",
               (chapter, book, f"Chapter {c + 1}", c + 1, f"What happens in chapter {c + 1}."))
    for s in range(per_chapter):
        scene = str(uuid.uuid4())
        path = f"manuscripts/{scene}.md"
        synopsis = " ".join(words[(c + s + k) % len(words)] for k in range(12 + (s % 5) * 6))
        db.execute("INSERT INTO scenes (id, chapter_id, sort_order, manuscript_path, synopsis) VALUES (?, ?, ?, ?, ?)",
                   (scene, chapter, s, path, synopsis))
        with open(os.path.join(wd, path), "w") as out:
            out.write("<p>" + " ".join(words) + "</p>")
db.commit()
`;

async function makeServer(scenes) {
  const server = await startServe();
  const settings = await ok(server, 'get_settings');
  await ok(server, 'update_settings', { settings: { ...settings, setup_completed: true, walkthrough_completed: true, provider_type: 'none' } });
  const project = await ok(server, 'create_project', { name: `Board ${scenes}` });
  const wd = project.working_directory;
  execFileSync('python3', ['-c', FILL, join(wd, 'database.sqlite'), wd, String(scenes), String(SCENES_PER_CHAPTER)]);
  const data = await ok(server, 'get_workspace_data', { projectId: project.project_id });
  if (data.scenes.length < scenes) throw new Error(`project holds ${data.scenes.length} scenes, not ${scenes}`);
  return server;
}

/** Opens the project's board once from the rail, so that later loads of the page restore it. */
async function openOnce(browser, server) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(server.address);
  const rail = page.getByRole('navigation', { name: 'Pagora navigation' });
  await rail.getByRole('button', { name: 'Workspace' }).click({ timeout: 30000 });
  await page.locator('.board-view__column').first().waitFor({ timeout: 120000 });
  await page.close();
}

// Installed before the page's own scripts: long tasks, and the moment a column of the board is in the page after
// `window.__board.arm()` (at the navigation's start without it).
function probe() {
  const state = { tasks: [], firstColumn: null, from: 0 };
  window.__board = state;
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) state.tasks.push({ start: entry.startTime, end: entry.startTime + entry.duration });
  }).observe({ type: 'longtask', buffered: true });
  state.arm = () => {
    state.tasks = [];
    state.firstColumn = null;
    state.from = performance.now();
    new MutationObserver((_records, observer) => {
      if (state.firstColumn === null && document.querySelector('.board-view__column')) {
        state.firstColumn = performance.now();
        observer.disconnect();
      }
    }).observe(document.documentElement, { childList: true, subtree: true });
  };
  if (document.documentElement) state.arm();
  else document.addEventListener('DOMContentLoaded', () => state.arm());
  state.from = 0;
}

/** Waits until no long task has ended in the last QUIET_MS (and the board's column is there); answers the figures. */
async function quiet(page) {
  await page.waitForFunction(
    (ms) => {
      const state = window.__board;
      if (state.firstColumn === null) return false;
      const lastEnd = state.tasks.reduce((latest, task) => Math.max(latest, task.end), state.firstColumn);
      return performance.now() - lastEnd >= ms;
    },
    QUIET_MS,
    { timeout: 120000, polling: 50 },
  );
  return page.evaluate(() => {
    const state = window.__board;
    return {
      firstRender: state.firstColumn - state.from,
      interactive: state.tasks.reduce((latest, task) => Math.max(latest, task.end), state.firstColumn) - state.from,
      longestTask: state.tasks.reduce((longest, task) => Math.max(longest, task.end - Math.max(task.start, state.from)), 0),
      cards: document.querySelectorAll('.scene-card').length,
    };
  });
}

/**
 * One cold load of the page, which restores the project's board (timed from the navigation's start), then the
 * way back to the board from another page: the click on "Workspace" to its first column and to quiet.
 */
async function measure(browser, server) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    await page.addInitScript(probe);
    await page.goto(server.address);
    const load = await quiet(page);
    const rail = page.getByRole('navigation', { name: 'Pagora navigation' });
    await rail.getByRole('button', { name: 'Characters' }).click();
    await page.locator('.board-view').waitFor({ state: 'detached' });
    // The other page settles before the board is asked for again.
    await page.waitForFunction(
      (ms) => performance.now() - window.__board.tasks.reduce((latest, task) => Math.max(latest, task.end), 0) >= ms,
      QUIET_MS,
      { timeout: 120000, polling: 50 },
    );
    await page.evaluate(() => window.__board.arm());
    await rail.getByRole('button', { name: 'Workspace' }).click();
    const click = await quiet(page);
    return { load: load.interactive, ...click };
  } finally {
    await page.close();
  }
}

const spread = (values) => `${median(values).toFixed(0)} (${Math.min(...values).toFixed(0)}-${Math.max(...values).toFixed(0)})`;

async function main() {
  const browser = await launchBrowser();
  const results = [];
  try {
    for (const scenes of SIZES) {
      const server = await makeServer(scenes);
      try {
        await openOnce(browser, server);
        await measure(browser, server); // warms the server's caches
        const runs = [];
        for (let run = 0; run < RUNS; run += 1) runs.push(await measure(browser, server));
        results.push({ scenes, runs });
      } finally {
        await server.stop();
      }
    }
  } finally {
    await browser.close();
  }
  const reference = results[0];
  const load = execFileSync('cat', ['/proc/loadavg'], { encoding: 'utf8' }).split(' ').slice(0, 3).join(' ');
  console.log(`Workspace board, ${RUNS} cold opens each, chapters of ${SCENES_PER_CHAPTER} scenes, 1280x800; load average ${load}`);
  console.log('ms, median (min-max), from the click on "Workspace" (load to interactive: from the navigation\'s start of a load');
  console.log('that restores the board); ratio = median / the 100-scene median; scene ratio = scenes / 100');
  const rows = [['scenes', 'first render', 'ratio', 'interactive', 'ratio', 'longest task', 'load to interactive', 'cards drawn', 'scene ratio']];
  for (const { scenes, runs } of results) {
    const pick = (key) => runs.map((run) => run[key]);
    const ratio = (key) => (median(pick(key)) / median(reference.runs.map((run) => run[key]))).toFixed(2);
    rows.push([String(scenes), spread(pick('firstRender')), ratio('firstRender'), spread(pick('interactive')), ratio('interactive'), spread(pick('longestTask')), spread(pick('load')), String(median(pick('cards'))), (scenes / reference.scenes).toFixed(0)]);
  }
  const widths = rows[0].map((_, column) => Math.max(...rows.map((row) => row[column].length)));
  for (const row of rows) console.log(row.map((cell, column) => cell.padStart(widths[column])).join('  '));
  const largest = results[results.length - 1].runs;
  const tti = median(largest.map((run) => run.interactive));
  const longest = median(largest.map((run) => run.longestTask));
  console.log(`${SIZES[SIZES.length - 1]} scenes: interactive ${tti.toFixed(0)} ms (goal < 1500), longest task ${longest.toFixed(0)} ms (goal < 200)`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
