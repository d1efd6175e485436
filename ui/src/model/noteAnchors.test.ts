import { describe, expect, it } from 'vitest';
import { collectAnchorIds, currentAnchorTexts, placeAnchor, removeAnchor, renameAnchor, showAnchors } from './noteAnchors';
import type { ReaderNote } from './readerNotes';

const note = (id: string, anchor_text: string, color = 'yellow'): ReaderNote => ({
  id,
  scene_id: 's1',
  note_type: 'general',
  color,
  content: '',
  anchor_text,
  anchor_offset: 0,
  anchor_length: anchor_text.length,
});

describe('placing an anchor', () => {
  it.each([
    ['case-sensitive: the second word, not the start of Then', '<p>Then the end</p>', 'the', undefined, '<p>Then <span data-note-id="n1">the</span> end</p>'],
    ['with a colour after the id', '<p>A tide.</p>', 'tide', 'blue', '<p>A <span data-note-id="n1" data-note-color="blue">tide</span>.</p>'],
    ['only the first occurrence', '<p>sea</p><p>sea</p>', 'sea', undefined, '<p><span data-note-id="n1">sea</span></p><p>sea</p>'],
    ['not across an italic boundary', '<p><em>dark</em> night</p>', 'dark night', undefined, '<p><em>dark</em> night</p>'],
    ['not for an empty text', '<p>x</p>', '', undefined, '<p>x</p>'],
  ])('%s', (_name, html, text, color, expected) => {
    expect(placeAnchor(html, 'n1', text, color)).toBe(expected);
  });
});

describe('the other anchor operations', () => {
  it('removes an anchor, flattening its formatting', () => {
    expect(removeAnchor('<p>a <span data-note-id="n1"><strong>bold</strong></span> b</p>', 'n1')).toBe('<p>a bold b</p>');
  });

  it('reads a split anchor as one text and collects its id', () => {
    const html = '<p><span data-note-id="n1">one </span><em>x</em><span data-note-id="n1">two</span></p>';
    expect(currentAnchorTexts(html).get('n1')).toBe('one two');
    expect([...collectAnchorIds(html)]).toEqual(['n1']);
  });

  it('renames every anchor of a note', () => {
    expect(renameAnchor('<p><span data-note-id="old">a</span></p>', 'old', 'new')).toBe('<p><span data-note-id="new">a</span></p>');
  });
});

describe('showing anchors', () => {
  it('marks anchors and found passages, orphans the rest, leaves unknown spans', () => {
    const html = '<p><span data-note-id="n1">tide</span> and the <em>dark</em> night <span data-note-id="zz">x</span></p>';
    const shown = showAnchors(html, [note('n1', 'tide', 'red'), note('n2', 'night'), note('n3', 'dark night'), note('n4', '')]);
    const root = new DOMParser().parseFromString(shown.html, 'text/html').body;
    const marks = Array.from(root.querySelectorAll('mark.reader-highlight'));
    expect(marks.map((m) => [m.getAttribute('data-note-id'), m.textContent])).toEqual([
      ['n1', 'tide'],
      ['n2', 'night'],
    ]);
    expect((marks[0] as HTMLElement).style.borderBottom).toBe('2px solid rgb(248, 113, 113)');
    expect(root.querySelector('span[data-note-id="zz"]')).not.toBeNull();
    expect([...shown.orphaned]).toEqual(['n3']);
    expect(shown.currentTexts.get('n2')).toBe('night');
  });
});
