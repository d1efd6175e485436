// Shared set-up of the end-to-end tests: a `pagora serve` on a fresh data folder and headless Chromium.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, watch } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
export const pagoraBin = process.env.PAGORA_BIN ?? resolve(here, '../../build/pagora');
export const screenshotDir = join(here, 'screenshots');

/**
 * Starts `pagora serve` and answers { address, origin, dataDir, child, stop }; with `dataDir`, on that data
 * folder (a restart) instead of a fresh one.
 */
export async function startServe(extraEnv = {}, { dataDir = mkdtempSync(join(tmpdir(), 'pagora-e2e-')) } = {}) {
  const env = { ...process.env, PAGORA_DATA_DIR: dataDir, HOME: join(dataDir, 'home'), ...extraEnv };
  mkdirSync(env.HOME, { recursive: true });
  const child = spawn(pagoraBin, ['serve'], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((resolveExit) => child.once('exit', (code, signal) => resolveExit({ code, signal })));
  const address = await new Promise((resolveAddress, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error(`no address from pagora serve: ${seen}`)), 15000);
    child.stdout.on('data', (chunk) => {
      seen += chunk.toString();
      const match = seen.match(/http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+/);
      if (match) {
        clearTimeout(timer);
        resolveAddress(match[0]);
      }
    });
    child.on('exit', (code) => reject(new Error(`pagora serve exited with ${code}`)));
  });
  const origin = new URL(address).origin;
  return {
    address,
    origin,
    dataDir,
    env,
    child,
    /** Resolves with { code, signal } once the server has ended. */
    exited,
    async stop() {
      child.kill('SIGTERM');
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

/** Resolves when the back end has answered the page's next call of `cmd` (start waiting before the click). */
export function answered(page, cmd) {
  return page.waitForResponse((response) => response.url().endsWith('/ipc/invoke') && response.request().postDataJSON()?.cmd === cmd);
}

/** Calls a command of the running server the way the page does; answers { ok, value }. */
export async function call(server, cmd, args = {}) {
  const token = new URL(server.address).searchParams.get('token');
  const response = await fetch(`${server.origin}/ipc/invoke`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Pagora-Token': token },
    body: JSON.stringify({ cmd, args }),
  });
  return response.json();
}

/** Launches Debian's Chromium headless; answers the browser. */
export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM_BIN ?? '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}

/** Saves a screenshot under e2e/screenshots/NAME.png. */
export async function screenshot(page, name) {
  mkdirSync(screenshotDir, { recursive: true });
  await page.screenshot({ path: join(screenshotDir, `${name}.png`) });
}

/**
 * Starts a server and a browser for one test file; with `settingsChanges`, writes them over the stored
 * settings first (e.g. to skip the setup wizard). Answers { server, browser }.
 */
export async function startSuite(settingsChanges = null, extraEnv = {}) {
  const server = await startServe(extraEnv);
  const browser = await launchBrowser();
  if (settingsChanges) {
    const settings = await ok(server, 'get_settings');
    await ok(server, 'update_settings', { settings: { ...settings, ...settingsChanges } });
  }
  return { server, browser };
}

export async function stopSuite({ server, browser } = {}) {
  await browser?.close();
  await server?.stop();
}

/** Calls a command that must succeed; answers its value. */
export async function ok(server, cmd, args = {}) {
  const answer = await call(server, cmd, args);
  if (answer.ok !== true) throw new Error(`${cmd}: ${JSON.stringify(answer)}`);
  return answer.value;
}

/** Sends an application-wide event the way the native menu does. */
export async function emitEvent(server, event, payload = null) {
  const token = new URL(server.address).searchParams.get('token');
  const response = await fetch(`${server.origin}/ipc/emit`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Pagora-Token': token },
    body: JSON.stringify({ event, payload }),
  });
  if (!response.ok) throw new Error(`emit ${event}: ${response.status}`);
}

/** Resolves once `holds()` is true, checking again whenever something in `folder` changes; fails after `ms`. */
export function folderChange(folder, holds, what, ms = 10000) {
  return new Promise((resolve, reject) => {
    const watcher = watch(folder, () => {
      if (holds()) finish(resolve);
    });
    const deadline = setTimeout(() => finish(() => reject(new Error(`${what} did not happen within ${ms} ms`))), ms);
    const finish = (settle) => {
      watcher.close();
      clearTimeout(deadline);
      settle();
    };
    if (holds()) finish(resolve);
  });
}
