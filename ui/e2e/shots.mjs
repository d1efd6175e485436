// Screenshots of one view in both themes at the window's usual and smallest sizes.
import assert from 'node:assert/strict';
import { screenshot } from './harness.mjs';

export const SIZES = [
  [1280, 800],
  [960, 600],
];

export async function setTheme(page, theme) {
  await page.evaluate((value) => {
    const stored = JSON.parse(localStorage.getItem('pagora-preferences') ?? '{"state":{},"version":0}');
    stored.state.theme = value;
    localStorage.setItem('pagora-preferences', JSON.stringify(stored));
  }, theme);
}

/** Nothing may stick out sideways, neither the page nor a scrolling area (but one marked `data-scroll-x`). */
export async function assertNoSidewaysOverflow(page, name) {
  const overflow = await page.evaluate(() => {
    const wide = [];
    for (const el of document.querySelectorAll('body, body *')) {
      const style = getComputedStyle(el);
      if (style.overflowX === 'hidden' || style.display === 'none' || el.hasAttribute('data-scroll-x')) continue;
      const scrolls = style.overflowX === 'auto' || style.overflowX === 'scroll' || el === document.body;
      if (scrolls && el.clientWidth > 0 && el.scrollWidth > el.clientWidth + 1) wide.push(`${el.className || el.tagName} ${el.scrollWidth}>${el.clientWidth}`);
    }
    if (document.documentElement.scrollWidth > document.documentElement.clientWidth) wide.push('document');
    return wide;
  });
  assert.deepEqual(overflow, [], `${name} overflows sideways`);
}

/**
 * Waits until the page is still: its fonts are loaded and every animation and transition that ends has
 * ended (spinners run forever and are left alone), then one more frame has been painted.
 */
export async function settled(page) {
  await page.evaluate(async () => {
    await document.fonts.ready;
    for (;;) {
      const moving = document
        .getAnimations()
        .filter((animation) => animation.playState === 'running' && animation.effect?.getComputedTiming().endTime !== Infinity);
      if (moving.length === 0) break;
      await Promise.all(moving.map((animation) => animation.finished.catch(() => {})));
    }
    await new Promise((painted) => requestAnimationFrame(() => requestAnimationFrame(painted)));
  });
}

/** Reloads the page for each theme and size, runs `reopen` to bring the view back, and shoots it. */
export async function shootAll(page, name, reopen = async () => {}) {
  for (const theme of ['dark', 'light']) {
    await setTheme(page, theme);
    for (const [width, height] of SIZES) {
      await page.setViewportSize({ width, height });
      await page.reload();
      await page.locator('#root *').first().waitFor();
      await reopen();
      await settled(page);
      await screenshot(page, `${name}-${theme}-${width}x${height}`);
      await assertNoSidewaysOverflow(page, `${name} ${theme} ${width}x${height}`);
    }
  }
  await setTheme(page, 'dark');
}
