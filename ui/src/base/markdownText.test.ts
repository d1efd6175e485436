import { describe, expect, test } from 'vitest';
import { markdownToPlainText } from './markdownText';

describe('Markdown to plain text', () => {
  test.each([
    ['bold and emphasis', 'The **iron** key and the _silver_ one, ***both***', 'The iron key and the silver one, both'],
    ['star emphasis and strikethrough', 'a *soft* and ~~gone~~ word', 'a soft and gone word'],
    ['fenced block removed', 'Before\n```\nlet x = **1**;\n```\nAfter', 'Before\n\nAfter'],
    ['bullets', '- one\n* two\n  + three', '• one\n• two\n• three'],
    ['numbered list', '1. first\n12. second', 'first\nsecond'],
    ['links keep their text', 'See [the map](https://example.com/map) now', 'See the map now'],
    ['images removed', 'A ![sketch](assets/a.png) here', 'A  here'],
    ['headings', '# Title\n### Part', 'Title\nPart'],
    ['quotes', '> spoken\n>tight', 'spoken\ntight'],
    ['rules removed', 'above\n---\n***\n___\nbelow', 'above\n\nbelow'],
    ['inline code', 'use `spell()` here', 'use spell() here'],
    ['three line breaks become two', 'one\n\n\n\ntwo', 'one\n\ntwo'],
    ['ends trimmed', '  \n plain \n ', 'plain'],
  ])('%s', (_, markdown, plain) => {
    expect(markdownToPlainText(markdown)).toBe(plain);
  });
});
