import { describe, expect, it } from 'vitest';
import { compareVersions, formatBytes } from './version';

describe('compareVersions', () => {
  it.each([
    ['1.0.1', 'v1.0.10', -1],
    ['1.0.1', '1.0.1', 0],
    ['v1.0.1', '1.0.1', 0],
    ['1.0', '1.0.0', 0],
    ['1.2', '1.10', -1],
    ['2.0.0', '1.9.9', 1],
    ['1.0.1', '1.0.x', 0],
    ['1.0.1', '1.1.beta', -1],
  ])('%s against %s', (a, b, sign) => {
    expect(Math.sign(compareVersions(a, b))).toBe(sign);
  });
});

describe('formatBytes', () => {
  it.each([
    [0, '0 B'],
    [512, '512.0 B'],
    [1536, '1.5 KB'],
    [1536 * 1024, '1.5 MB'],
    [3 * 1024 ** 3, '3.0 GB'],
  ])('%s', (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });
});
