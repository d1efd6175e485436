import { execFileSync } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import { buildMarkdown } from './markdownWriter';

describe('buildMarkdown', () => {
  it('writes the title, matter pages and chapters in reading order', () => {
    const text = buildMarkdown({
      book_name: 'Tides',
      chapters: [
        {
          name: 'Front',
          chapter_type: 'front_matter',
          scenes: [
            { name: 'Dedication', html: '<p>For <em>you</em></p>', scene_type: 'dedication' },
            { name: 'Scene 2', html: '<p>Plain page</p>', scene_type: 'none' },
            { name: 'About the Author', html: '<p>Lives by the sea.</p>', scene_type: 'about_author' },
            { name: 'Empty', html: '  ', scene_type: 'epilogue' },
          ],
        },
        {
          name: 'One',
          chapter_type: 'regular',
          scenes: [
            { name: 'Scene 1', html: '', scene_type: 'none' },
            {
              name: 'Scene 2',
              html: '<p>She <strong>ran</strong>.<span data-ai-authored="true"> Fast.</span></p>loose',
              scene_type: 'none',
            },
          ],
        },
        { name: 'Later front', chapter_type: 'front_matter', scenes: [{ name: 'x', html: '<p>x</p>', scene_type: 'preface' }] },
      ],
    });
    expect(text).toBe(
      [
        '# Tides',
        '',
        '## Dedication',
        '',
        'For *you*',
        '',
        'Plain page',
        '',
        '## One',
        '',
        '---',
        '',
        'She **ran**. Fast.',
        '',
        'loose',
        '',
        '## About the Author',
        '',
        'Lives by the sea.',
        '',
      ].join('\n'),
    );
  });
});

describe('emphasis in the Markdown', () => {
  const book = (html: string) => ({
    book_name: 'B',
    chapters: [{ name: 'One', chapter_type: 'regular', scenes: [{ name: 'S', html, scene_type: 'none' }] }],
  });
  // Each scene with the words its italics must print as, read back by CommonMark's reference parser and Pandoc.
  const cases: [string, string, string[]][] = [
    ['inside a word', '<p>un<em>believ</em>able</p>', ['believ']],
    ['before a suffix', '<p>the <em>Titanic</em>s sank</p>', ['Titanic']],
    ['between CJK letters', '<p>京都の紅葉は<em>美しい</em>です</p>', ['美しい']],
    ['adjacent runs', '<p><em>very</em><em>tired</em> and <i>so</i> <em>slow</em></p>', ['verytired', 'so slow']],
    ['bold inside a word', '<p><strong>bold</strong>ness and <b>x</b><strong>y</strong></p>', []],
  ];
  const run = (command: string, args: string[], input: string) => execFileSync(command, args, { input, encoding: 'utf8' });

  it.each(cases)('keeps %s as emphasis', (_name, html, italics) => {
    const markdown = buildMarkdown(book(html));
    for (const rendered of [run('cmark-gfm', [], markdown), run('pandoc', ['-f', 'markdown', '-t', 'html'], markdown)]) {
      const body = rendered.replace(/<h[12][^>]*>.*?<\/h[12]>/g, '');
      expect([...body.matchAll(/<em>(.*?)<\/em>/g)].map((m) => m[1])).toEqual(italics);
      expect(body).not.toMatch(/[*_]/);
    }
  });

  it('writes the bold runs as strong', () => {
    const html = run('cmark-gfm', [], buildMarkdown(book('<p><strong>bold</strong>ness and <b>x</b><strong>y</strong></p>')));
    expect(html).toContain('<p><strong>bold</strong>ness and <strong>xy</strong></p>');
  });
});
