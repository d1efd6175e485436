// The rebuild panel against `pagora serve` and a loopback Ollama embedding server that holds its replies,
// with screenshots of Settings' AI tab during and after a rebuild.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, test } from 'node:test';
import { screenshot } from './harness.mjs';
import { startSuite, stopSuite, ok as okCall } from './harness.mjs';
import { SIZES, assertNoSidewaysOverflow, setTheme, settled } from './shots.mjs';

let server;
let browser;
let ollama;
let projectId;
const held = [];
let holding = true;

/** Answers "/api/embed" with one vector per input; while holding, keeps the replies until released. */
function startOllama() {
  const http = createServer((request, response) => {
    let body = '';
    request.on('data', (chunk) => (body += chunk));
    request.on('end', () => {
      if (request.url === '/api/tags') {
        response.writeHead(200, { 'Content-Type': 'application/json' });
        response.end('{"models":[{"name":"llama3.2:latest","size":2000000000,"details":{"parameter_size":"3B","quantization_level":"Q4"}}]}');
        return;
      }
      if (request.url === '/api/show') {
        response.writeHead(200, { 'Content-Type': 'application/json' });
        response.end('{"capabilities":["completion","tools"]}');
        return;
      }
      if (request.url !== '/api/embed') {
        response.writeHead(404, { 'Content-Type': 'application/json' });
        response.end('{"error":"not found"}');
        return;
      }
      const inputs = JSON.parse(body).input;
      const answer = () => {
        response.writeHead(200, { 'Content-Type': 'application/json' });
        response.end(JSON.stringify({ embeddings: inputs.map((text) => [text.length, 1, 0.5]) }));
      };
      if (holding) held.push(answer);
      else answer();
    });
  });
  return new Promise((resolve) => http.listen(0, '127.0.0.1', () => resolve(http)));
}

function release() {
  holding = false;
  while (held.length) held.shift()();
}

before(async () => {
  ollama = await startOllama();
  ({ server, browser } = await startSuite({
    setup_completed: true,
    walkthrough_completed: true,
    provider_type: 'ollama',
    generation_model: 'llama3.2:latest',
    embedding_provider: 'ollama',
    embedding_model: 'nomic-embed-text',
    ollama_base_url: `http://127.0.0.1:${ollama.address().port}`,
  }));
  const project = await okCall(server, 'create_project', { name: 'Tidewater' });
  projectId = project.project_id;
  const data = await okCall(server, 'get_workspace_data', { projectId });
  for (const [index, scene] of data.scenes.entries()) {
    await okCall(server, 'write_manuscript', {
      projectId,
      manuscriptPath: scene.manuscript_path,
      content: `<p>Scene ${index + 1}: the tide came in over the marsh.</p>`,
    });
  }
});

after(async () => {
  release();
  await stopSuite({ server, browser });
  ollama.close();
});

async function openEmbeddingSection(page) {
  await page.getByRole('navigation', { name: 'Pagora navigation' }).getByRole('button', { name: 'Settings' }).click();
  await page.getByRole('heading', { name: 'Settings' }).waitFor();
  await page.getByRole('button', { name: /Advanced Settings/ }).click();
  await page.getByRole('button', { name: 'Force Rebuild' }).waitFor();
}

test('a rebuild shows its progress, then its outcome, in both themes and at both sizes', async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(server.address);
  await page.locator('#root *').first().waitFor();
  for (const theme of ['dark', 'light']) {
    await setTheme(page, theme);
    for (const [width, height] of SIZES) {
      await page.setViewportSize({ width, height });
      await page.reload();
      await openEmbeddingSection(page);
      holding = true;
      await page.getByRole('button', { name: 'Force Rebuild' }).click();
      const label = page.locator('.index-progress__label');
      await label.waitFor();
      assert.equal(await label.textContent(), '1 / 2 — Book 1');
      assert.equal(await page.locator('.index-progress__bar .index-progress__fill').evaluate((el) => el.style.width), '50%');
      assert.equal(await page.getByRole('button', { name: 'Indexing...' }).isDisabled(), true);
      await page.locator('.index-progress').scrollIntoViewIfNeeded();
      await settled(page);
      await screenshot(page, `index-rebuild-running-${theme}-${width}x${height}`);
      await assertNoSidewaysOverflow(page, `rebuild running ${theme} ${width}x${height}`);
      release();
      await page.getByText('2 scenes indexed.').waitFor();
      assert.equal(await page.locator('.index-progress').count(), 0);
      await settled(page);
      await screenshot(page, `index-rebuild-done-${theme}-${width}x${height}`);
      await assertNoSidewaysOverflow(page, `rebuild done ${theme} ${width}x${height}`);
    }
  }
  await setTheme(page, 'dark');

  await page.reload();
  await openEmbeddingSection(page);
  await page.getByRole('button', { name: 'Rebuild Index' }).click();
  await page.getByText('All 2 scenes already up to date — no changes needed.').waitFor();
  const status = await okCall(server, 'get_index_status', { projectId });
  assert.equal(status.stats.total_files, 2);
  assert.deepEqual(status.stale_files, []);
  await page.close();
});
