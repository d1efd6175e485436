// `pagora serve` as a display-less author meets it: the page's own menu, the save dialog's full path, the
// port (and so the page's preferences) kept across restarts, what a page may load, and the asset route.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createServer as createTcpServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { launchBrowser, pagoraBin } from './harness.mjs';

const SKIP_WIZARD = { setup_completed: true, walkthrough_completed: true, provider_type: 'none' };

let browser;
const folders = [];

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  for (const folder of folders) rmSync(folder, { recursive: true, force: true });
});

/** A fresh data folder with a home that has a Documents folder. */
function dataFolder() {
  const dataDir = mkdtempSync(join(tmpdir(), 'pagora-e2e-serve-'));
  folders.push(dataDir);
  const home = join(dataDir, 'home');
  mkdirSync(join(home, 'Documents'), { recursive: true });
  return { dataDir, home, documents: join(home, 'Documents') };
}

/** Starts `pagora serve` on a data folder (kept when it stops); answers { address, origin, port, token, stop }. */
async function serve({ dataDir, home }, extraArgs = []) {
  const env = { ...process.env, PAGORA_DATA_DIR: dataDir, HOME: home };
  const child = spawn(pagoraBin, ['serve', ...extraArgs], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const address = await new Promise((resolve, reject) => {
    let seen = '';
    child.stdout.on('data', (chunk) => {
      seen += chunk.toString();
      const match = seen.match(/http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+/);
      if (match) resolve(match[0]);
    });
    child.once('exit', (code) => reject(new Error(`pagora serve exited with ${code}: ${seen}`)));
  });
  const url = new URL(address);
  const server = { address, origin: url.origin, port: Number(url.port), token: url.searchParams.get('token') };
  server.call = async (cmd, args = {}) => {
    const response = await fetch(`${server.origin}/ipc/invoke`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Pagora-Token': server.token },
      body: JSON.stringify({ cmd, args }),
    });
    const answer = await response.json();
    if (answer.ok !== true) throw new Error(`${cmd}: ${JSON.stringify(answer)}`);
    return answer.value;
  };
  server.stop = async () => {
    child.kill('SIGTERM');
    await exited;
  };
  const settings = await server.call('get_settings');
  await server.call('update_settings', { settings: { ...settings, ...SKIP_WIZARD } });
  return server;
}

/** Answers the page's prompts (its save and open dialogs) in turn; records each question and proposal. */
function answerPrompts(page, answers) {
  const asked = [];
  page.on('dialog', async (dialog) => {
    if (dialog.type() !== 'prompt') return dialog.dismiss();
    asked.push({ message: dialog.message(), proposal: dialog.defaultValue() });
    const answer = answers.shift();
    if (answer === undefined || answer === null) await dialog.dismiss();
    else await dialog.accept(answer);
  });
  return asked;
}

async function menuItem(page, menu, item) {
  await page.getByRole('menubar', { name: 'Application menu' }).getByRole('menuitem', { name: menu, exact: true }).click();
  await page.getByRole('menu', { name: menu }).getByRole('menuitem', { name: item, exact: true }).click();
}

/** Waits until the back end has written `path` (bounded). */
async function fileWritten(page, path) {
  const deadline = Date.now() + 15000;
  while (!existsSync(path) && Date.now() < deadline) await page.waitForTimeout(50);
  return existsSync(path) && statSync(path).size > 0;
}

const railButton = (page, name) => page.getByRole('navigation', { name: 'Pagora navigation' }).getByRole('button', { name });

test('Save, Save As, Create Snapshot and Version History are reached from the page menu', async () => {
  const folder = dataFolder();
  const server = await serve(folder);
  try {
    await server.call('create_project', { name: 'Harbour Lights' });
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    const first = join(folder.documents, 'Harbour Lights.pagora');
    const copy = join(folder.documents, 'Harbour Copy.pagora');
    const tooLong = join(folder.documents, `${'x'.repeat(300)}.pagora`);
    const asked = answerPrompts(page, ['Harbour Lights.pagora', first, copy, tooLong]);
    await page.goto(server.address);
    await railButton(page, 'Workspace').waitFor({ timeout: 10000 });

    // The project items are enabled now that a project is open; the menu's labels and shortcuts are the native ones.
    await page.getByRole('menubar').getByRole('menuitem', { name: 'File', exact: true }).click();
    const file = page.getByRole('menu', { name: 'File' });
    assert.deepEqual(
      (await file.getByRole('menuitem').allTextContents()).slice(0, 6),
      ['New WorkspaceCtrl+N', 'New from Template…Ctrl+Shift+T', 'New from AI Chat…', 'Open…Ctrl+O', 'SaveCtrl+S', 'Save As…Ctrl+Shift+S'],
    );
    assert.equal(await file.getByRole('menuitem', { name: 'Version History…' }).isEnabled(), true);
    await page.keyboard.press('Escape');

    // Save of a project without a file asks where, proposing a full path; a relative answer is refused.
    await menuItem(page, 'File', 'Save');
    assert.ok(await fileWritten(page, first));
    assert.equal(asked[0].proposal, first);
    assert.match(asked[1].message, /A relative path is refused/);
    assert.equal(asked[1].proposal, first);

    await menuItem(page, 'File', 'Save As…');
    assert.ok(await fileWritten(page, copy));

    // A save that fails says so where it was asked.
    await menuItem(page, 'File', 'Save As…');
    await page.getByRole('alert').filter({ hasText: /name too long/i }).waitFor({ timeout: 10000 });
    await page.getByRole('alert').getByRole('button', { name: 'Dismiss' }).click();

    await menuItem(page, 'File', 'Create Snapshot…');
    const snapshot = page.getByRole('dialog', { name: 'Create Snapshot' });
    await snapshot.getByPlaceholder('e.g. Before rewriting chapter 3').fill('From the menu');
    await snapshot.getByRole('button', { name: 'Create Snapshot' }).click();
    await page.getByRole('status').filter({ hasText: /Snapshot created|could not be created/ }).waitFor({ timeout: 10000 });

    await menuItem(page, 'File', 'Version History…');
    await page.getByRole('combobox', { name: 'Chapter' }).waitFor({ timeout: 10000 });

    await menuItem(page, 'Help', 'About Pagora');
    await page.getByRole('dialog', { name: 'About Pagora' }).getByText('Version 1.0.1').waitFor();
    await page.close();
  } finally {
    await server.stop();
  }
});

test('a restart of pagora serve keeps its port, and so the theme chosen before it; --port still overrides', async () => {
  const folder = dataFolder();
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  let server = await serve(folder);
  const firstPort = server.port;
  try {
    const page = await context.newPage();
    await page.goto(server.address);
    await page.getByRole('button', { name: 'Settings' }).first().click();
    await page.getByRole('tab', { name: 'Appearance' }).click();
    await page.getByRole('button', { name: /^Light/ }).click();
    await page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'light');
    await page.close();
    await server.stop();

    server = await serve(folder);
    assert.equal(server.port, firstPort);
    const again = await context.newPage();
    await again.goto(server.address);
    await again.getByRole('button', { name: 'Settings' }).first().waitFor({ timeout: 10000 });
    assert.equal(await again.evaluate(() => document.documentElement.getAttribute('data-theme')), 'light');
    await again.close();
    await server.stop();

    const free = await new Promise((resolve) => {
      const probe = createTcpServer().listen(0, '127.0.0.1', () => {
        const { port } = probe.address();
        probe.close(() => resolve(port));
      });
    });
    server = await serve(folder, ['--port', String(free)]);
    assert.equal(server.port, free);
  } finally {
    await server.stop();
    await context.close();
  }
});

test('a scene image from another loopback port is never requested, and the asset route serves only assets', async () => {
  let requests = 0;
  const listener = createServer((request, response) => {
    requests += 1;
    response.end('x');
  });
  await new Promise((resolve) => listener.listen(0, '127.0.0.1', resolve));
  const outsidePort = listener.address().port;
  const folder = dataFolder();
  const server = await serve(folder);
  try {
    const project = await server.call('create_project', { name: 'Lantern' });
    const projectId = project.project_id;
    const workspace = await server.call('get_workspace_data', { projectId });
    const chapter = workspace.chapters.filter((c) => c.chapter_type === 'regular').sort((a, b) => a.sort_order - b.sort_order)[0];
    const scene = workspace.scenes.find((s) => s.chapter_id === chapter.id);
    const html = `<p>A lantern swung.</p><p><img src="http://127.0.0.1:${outsidePort}/x" alt="outside"></p>`;
    await server.call('write_manuscript', { projectId, manuscriptPath: scene.manuscript_path, content: html });
    await server.call('commit_all_changes', { projectId, message: 'With a picture' });

    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.addInitScript(() => {
      window.__blocked = [];
      document.addEventListener('securitypolicyviolation', (event) => window.__blocked.push(event.blockedURI));
    });
    const response = await page.goto(server.address);
    assert.match(response.headers()['content-security-policy'], /default-src 'self'/);
    await railButton(page, 'Workspace').waitFor({ timeout: 10000 });
    await menuItem(page, 'File', 'Version History…');
    await page.getByRole('combobox', { name: 'Chapter' }).selectOption({ label: 'Chapter 1' });
    await page.getByRole('button', { name: /With a picture/ }).click();
    await page.locator('.history__prose img[alt="outside"]').waitFor({ state: 'attached', timeout: 10000 });
    await page.waitForFunction((port) => window.__blocked.some((uri) => uri.includes(`:${port}`)), outsidePort);
    assert.equal(requests, 0);
    await page.close();

    // The asset route: a project's own image, never the program's files.
    const cover = join(project.working_directory, 'assets', 'covers');
    mkdirSync(cover, { recursive: true });
    writeFileSync(join(cover, 'c.png'), 'png');
    const asset = (path) => fetch(`${server.origin}/asset?token=${server.token}&path=${encodeURIComponent(path)}`);
    assert.equal((await asset(join(cover, 'c.png'))).status, 200);
    for (const own of ['app-state.json', 'settings.json', 'credentials.key', 'serve.json']) {
      assert.equal((await asset(join(folder.dataDir, own))).status, 404, own);
    }
  } finally {
    await server.stop();
    listener.close();
  }
});
