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
        'For _you_',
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
