// Installing models from the setup wizard against `pagora serve` and the scripted model server, whose
// pulls send their last progress and their success right before the command answers.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { startSuite, stopSuite } from './harness.mjs';
import { startModelServer } from './modelServer.mjs';

let server;
let browser;
let model;

before(async () => {
  model = await startModelServer();
  ({ server, browser } = await startSuite({ ollama_base_url: model.url }));
});

after(async () => {
  await stopSuite({ server, browser });
  await model?.stop();
});

test('Install Models brings every model of the tier to "Installed"', async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(server.address);
  await page.getByRole('button', { name: "Let's Begin →" }).click({ timeout: 10000 });
  await page.getByRole('button', { name: "Yes, let's set it up" }).click();
  await page.getByRole('button', { name: /^Ollama/ }).click();
  await page.getByRole('button', { name: 'Connect', exact: true }).click();
  await page.getByRole('button', { name: 'Next', exact: true }).click({ timeout: 10000 });
  await page.getByRole('heading', { name: 'Install Models' }).waitFor();
  // The tier with two models where this machine offers it.
  const standard = page.getByRole('button', { name: /^Standard/ });
  if (await standard.count()) await standard.click();
  await page.getByRole('button', { name: 'Install Models' }).click();

  const pulls = page.locator('.setup-wizard__pull');
  await page.getByRole('button', { name: 'Next', exact: true }).waitFor({ timeout: 20000 });
  const statuses = await pulls.locator('.setup-wizard__pull-status').allTextContents();
  assert.ok(statuses.length >= 1);
  assert.deepEqual(statuses.map((text) => text.trim()), statuses.map(() => 'Installed'));
  const pulled = model.requests.filter((request) => request.path === '/api/pull').map((request) => request.body.model);
  assert.deepEqual(pulled, await pulls.locator('.setup-wizard__pull-name').allTextContents());
  await page.close();
});
