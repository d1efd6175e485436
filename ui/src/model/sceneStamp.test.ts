import { describe, expect, it } from 'vitest';
import { sceneStamp } from './sceneStamp';

describe('sceneStamp', () => {
  // The back end's test holds the same table.
  it.each([
    ['', 'cbf29ce484222325'],
    ['a', 'af63dc4c8601ec8c'],
    ['<p>Mara\u2019s caf\u00e9</p>', '28b6a1ce96041151'],
  ])('%j stamps as %s', (text, stamp) => {
    expect(sceneStamp(text)).toBe(stamp);
  });
});
