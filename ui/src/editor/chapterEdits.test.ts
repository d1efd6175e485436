import { getSchema } from '@tiptap/core';
import { EditorState, TextSelection } from '@tiptap/pm/state';
import { describe, expect, it } from 'vitest';
import { countProseWords } from '../base/wordCount';
import { assembleChapter, cachedSplitter, parseDocument, splitChapter } from '../model/chapterDocument';
import { chapterWords } from './chapterWords';
import { chapterExtensions } from './extensions';

const schema = getSchema(chapterExtensions());
const wholeCount = (state: EditorState) => countProseWords(state.doc.textBetween(0, state.doc.content.size, ' ', ' '));

const CHAPTER = assembleChapter(
  [{ id: 's1', scene_type: 'none' }, { id: 's2', scene_type: 'none' }, { id: 's3', scene_type: 'action' }],
  {
    s1: '<p>The tide came <em>in</em> over the pier.</p>',
    s2: '<p>Gulls<br>waited, and lanterns swung.</p><blockquote><p>A quoted line</p><p>and another</p></blockquote><ul><li><p>one</p></li><li><p>two words</p></li></ul>',
    s3: '<h2>Heading here</h2><p>— 42 —</p>',
  },
  false,
);

/** Finds the end of `text` in the document. */
function endOf(state: EditorState, text: string): number {
  let at = -1;
  state.doc.descendants((node, pos) => {
    if (node.isText && node.text!.includes(text)) at = pos + node.text!.indexOf(text) + text.length;
  });
  return at;
}

const edits: Array<[string, (state: EditorState) => EditorState]> = [
  ['a word typed inside a paragraph', (s) => s.apply(s.tr.insertText(' swiftly', endOf(s, 'came')))],
  ['a space typed inside a word splits it', (s) => s.apply(s.tr.insertText(' ', endOf(s, 'lant')))],
  ['two paragraphs joined', (s) => s.apply(s.tr.delete(endOf(s, 'A quoted line'), endOf(s, 'A quoted line') + 2))],
  ['a paragraph split', (s) => s.apply(s.tr.setSelection(TextSelection.create(s.doc, endOf(s, 'Heading'))).split(endOf(s, 'Heading')))],
  ['a list item emptied', (s) => s.apply(s.tr.delete(endOf(s, 'two words') - 9, endOf(s, 'two words')))],
  ['everything after the first scene deleted', (s) => s.apply(s.tr.delete(endOf(s, 'pier.') + 1, s.doc.content.size))],
];

describe('the live word count', () => {
  it('counts as many words as the whole text holds, after each edit', () => {
    let state = EditorState.create({ schema, doc: parseDocument(schema, CHAPTER) });
    expect(chapterWords(state.doc)).toBe(wholeCount(state));
    for (const [name, edit] of edits) {
      state = edit(state);
      expect([name, chapterWords(state.doc)]).toEqual([name, wholeCount(state)]);
    }
  });
});

describe('the scenes split for a save', () => {
  it('serialising only the edited scenes gives the same HTML as the whole split, after each edit', () => {
    const split = cachedSplitter();
    let state = EditorState.create({ schema, doc: parseDocument(schema, CHAPTER) });
    expect(split(state.doc, 's1')).toEqual(splitChapter(state.doc, 's1'));
    for (const [name, edit] of edits) {
      state = edit(state);
      expect([name, split(state.doc, 's1')]).toEqual([name, splitChapter(state.doc, 's1')]);
    }
  });
});
