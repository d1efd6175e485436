import { describe, expect, it } from 'vitest';
import { hasChanges, MAX_DIFF_CELLS, plainTextOfHtml, wordDiff } from './wordDiff';

describe('plain text of a version', () => {
  it.each([
    ['<p>One <strong>bold</strong> line.</p><p>Two.</p>', 'One bold line.\n\nTwo.'],
    ['<h2>Only a heading</h2>', 'Only a heading'],
    ['<p></p><p>After an empty one</p>', '\n\nAfter an empty one'],
    ['', ''],
  ])('%j reads %j', (html, text) => {
    expect(plainTextOfHtml(html)).toBe(text);
  });
});

describe('word difference', () => {
  it.each([
    ['the cat sat', 'the dog sat', [['equal', 'the '], ['removed', 'cat'], ['added', 'dog'], ['equal', ' sat']]],
    ['a b', 'a b c', [['equal', 'a b'], ['added', ' c']]],
    // The walk from the ends pairs the later whitespace, so the removal carries the space before it.
    ['a b c', 'a c', [['equal', 'a'], ['removed', ' b'], ['equal', ' c']]],
    ['', 'new text', [['removed', ''], ['added', 'new text']].filter(([, text]) => text !== '')],
    ['one\n\ntwo', 'one\n\nthree', [['equal', 'one\n\n'], ['removed', 'two'], ['added', 'three']]],
  ])('%j against %j', (before, after, runs) => {
    expect(wordDiff(before, after).map((run) => [run.kind, run.text])).toEqual(runs);
  });

  it('identical texts have no changes', () => {
    const runs = wordDiff('Same words here.', 'Same words here.');
    expect(hasChanges(runs)).toBe(false);
    expect(runs).toEqual([{ kind: 'equal', text: 'Same words here.' }]);
  });

  it('beyond 4000 × 4000 tokens the old text is removed whole and the new one added whole', () => {
    // 2001 words give 4001 tokens each: 4001² > 16 000 000.
    const before = Array.from({ length: 2001 }, (_, n) => `w${n}`).join(' ');
    const after = before.replace('w5 ', 'changed ');
    expect(before.split(/(\s+)/).length ** 2).toBeGreaterThan(MAX_DIFF_CELLS);
    expect(wordDiff(before, after)).toEqual([
      { kind: 'removed', text: before },
      { kind: 'added', text: after },
    ]);
    // Just below the limit the table is filled and only the changed word is marked.
    const smaller = before.split(' ').slice(0, 2000).join(' ');
    const smallerChanged = smaller.replace('w5 ', 'changed ');
    const runs = wordDiff(smaller, smallerChanged).filter((run) => run.kind !== 'equal');
    expect(runs).toEqual([
      { kind: 'removed', text: 'w5' },
      { kind: 'added', text: 'changed' },
    ]);
  });
});
