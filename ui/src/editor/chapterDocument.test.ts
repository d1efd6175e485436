import { getSchema } from '@tiptap/core';
import { describe, expect, it } from 'vitest';
import {
  assembleChapter,
  breadcrumbPageLabel,
  cleanPastedHtml,
  cleanSceneHtml,
  parseDocument,
  splitChapter,
  fragmentHtml,
  withoutEditorOnly,
} from '../model/chapterDocument';
import { chapterExtensions } from './extensions';

const schema = getSchema(chapterExtensions());
const roundTrip = (html: string) => fragmentHtml(schema, parseDocument(schema, html).content);
const labels = (html: string) => Array.from(html.matchAll(/data-label="([^"]*)"/g), (m) => m[1]);

describe('assembling and splitting a chapter', () => {
  const cases: Array<{
    name: string;
    scenes: Array<{ id: string; scene_type: string }>;
    contents: Record<string, string>;
    frontMatter?: boolean;
    labels: string[];
    back: Record<string, string>;
  }> = [
    {
      name: 'one scene has no break and comes back unchanged',
      scenes: [{ id: 's1', scene_type: 'none' }],
      contents: { s1: '<p>Only <em>one</em>.</p>' },
      labels: [],
      back: { s1: '<p>Only <em>one</em>.</p>' },
    },
    {
      name: 'three scenes are introduced by Scene 1 to Scene 3',
      scenes: [
        { id: 's1', scene_type: 'none' },
        { id: 's2', scene_type: 'action' },
        { id: 's3', scene_type: 'none' },
      ],
      contents: { s1: '<p>One.</p>', s2: '<h2>Two</h2><p>Two.</p>', s3: '<p>Three.</p>' },
      labels: ['Scene 1', 'Scene 2', 'Scene 3'],
      back: { s1: '<p>One.</p>', s2: '<h2>Two</h2><p>Two.</p>', s3: '<p>Three.</p>' },
    },
    {
      name: 'an empty middle scene splits back to an empty paragraph',
      scenes: [
        { id: 's1', scene_type: 'none' },
        { id: 's2', scene_type: 'none' },
        { id: 's3', scene_type: 'none' },
      ],
      contents: { s1: '<p>One.</p>', s2: '', s3: '<p>Three.</p>' },
      labels: ['Scene 1', 'Scene 2', 'Scene 3'],
      back: { s1: '<p>One.</p>', s2: '<p></p>', s3: '<p>Three.</p>' },
    },
    {
      name: 'book pages are labelled by their page type',
      scenes: [
        { id: 'f1', scene_type: 'dedication' },
        { id: 'f2', scene_type: 'none' },
        { id: 'f3', scene_type: 'epilogue' },
      ],
      contents: { f1: '<p>For M.</p>', f2: '<p>Page.</p>', f3: '<p>After.</p>' },
      frontMatter: true,
      labels: ['Dedication', 'Book Page', 'Epilogue'],
      back: { f1: '<p>For M.</p>', f2: '<p>Page.</p>', f3: '<p>After.</p>' },
    },
    {
      name: 'a lone book page still gets its break',
      scenes: [{ id: 'f1', scene_type: 'preface' }],
      contents: { f1: '<p>Why.</p>' },
      frontMatter: true,
      labels: ['Preface'],
      back: { f1: '<p>Why.</p>' },
    },
  ];

  it.each(cases)('$name', ({ scenes, contents, frontMatter, labels: expected, back }) => {
    const html = assembleChapter(scenes, contents, frontMatter ?? false);
    expect(labels(html)).toEqual(expected);
    expect(splitChapter(parseDocument(schema, html), scenes[0].id)).toEqual(back);
  });

  it('gives an empty chapter one empty paragraph', () => {
    expect(assembleChapter([{ id: 's1', scene_type: 'none' }], { s1: '' }, false)).toBe('<p></p>');
  });
});

describe('the editor writes its own form back byte for byte', () => {
  const files = [
    '<p><strong>bold</strong> <em>it</em> <u>under</u> <s>strike</s> <code>code</code></p>',
    '<p>A <span data-note-id="n1">noted</span> and <span data-note-id="n2" data-note-color="blue">coloured</span> word.</p>',
    '<p>Then <span data-ai-authored="true">the model wrote this</span>.</p>',
    '<p style="text-align: center;">Centred</p><h3 style="text-align: right;">Right</h3><p style="text-align: justify;">J</p>',
    '<ul><li><p>one</p></li><li><p>two</p></li></ul><ol><li><p>first</p></li></ol>',
    '<blockquote><p>Quoted.</p></blockquote><pre><code>let x = 1;</code></pre><hr>',
    '<p>Line<br>break &amp; &lt;tag&gt; &nbsp;spaced — “quoted” 🌊🧜‍♀️</p>',
    '<p><strong><span data-note-id="n3">bold anchor</span></strong></p>',
    '<p></p>',
  ];
  it.each(files)('%s', (html) => {
    expect(roundTrip(html)).toBe(html);
  });
});

describe('cleaning', () => {
  it.each([
    ['<p><br></p><p> <br/> </p>', '<p></p><p></p>'],
    ['<h1></h1><h2> </h2><p>Text</p>', '<p>Text</p>'],
    ['<p>Text</p><h1></h1>', '<p>Text</p><h1></h1>'],
    ['<p>in\u200Bvis\u00ADible\uFEFF</p>', '<p>invisible</p>'],
  ])('%j', (input, output) => {
    expect(cleanSceneHtml(input)).toBe(output);
  });

  it('takes note anchors, AI spans and scene breaks out of pasted HTML, keeping their text', () => {
    expect(
      cleanPastedHtml(
        '<p>a <span data-note-id="n1"><b>b</b></span> <span data-ai-authored="x">c</span></p><div data-scene-break="" data-scene-id="s2"></div><p>d</p>',
      ),
    ).toBe('<p>a <b>b</b> c</p><p>d</p>');
  });

  it('a scene break inside a file is dropped, so it cannot cut the scene under a used id', () => {
    const file = '<p>one</p><div data-scene-break="" data-scene-id="s1"></div><p>two</p>';
    const html = assembleChapter([{ id: 's1', scene_type: 'none' }, { id: 's2', scene_type: 'none' }], { s1: withoutEditorOnly(file), s2: '<p>x</p>' }, false);
    expect(splitChapter(parseDocument(schema, html), 's1')).toEqual({ s1: '<p>one</p><p>two</p>', s2: '<p>x</p>' });
  });

  it.each([
    ['dedication', 'Dedication'],
    ['author_note', "Author's Note"],
    ['afterword', 'Book Page'],
    ['none', 'Book Page'],
  ])('breadcrumb label of %s is %s', (type, label) => {
    expect(breadcrumbPageLabel(type)).toBe(label);
  });
});
