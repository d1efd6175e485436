import { describe, expect, test } from 'vitest';
import { renderMarkdown } from './markdown';

describe('model text as HTML', () => {
  test.each([
    ['bold stays, raw HTML is text', 'A **brave** <img src=x onerror=alert(1)> cat', '<p>A <strong>brave</strong> &lt;img src=x onerror=alert(1)&gt; cat</p>\n'],
    ['a script tag is text', '<script>alert(1)</script>', '<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>\n'],
    ['a javascript link is not a link', '[go](javascript:alert(1))', '<p>[go](javascript:alert(1))</p>\n'],
    ['a data link is not a link', '[go](data:text/html,hi)', '<p>[go](data:text/html,hi)</p>\n'],
    ['a Markdown picture is only a link', '![pic](https://example.org/a.png)', '<p>!<a href="https://example.org/a.png" target="_blank" rel="noopener noreferrer">pic</a></p>\n'],
    ['https links open outside', '[site](https://example.org)', '<p><a href="https://example.org" target="_blank" rel="noopener noreferrer">site</a></p>\n'],
    ['mail links stay', '[me](mailto:a@example.org)', '<p><a href="mailto:a@example.org" target="_blank" rel="noopener noreferrer">me</a></p>\n'],
  ])('%s', (_name, text, html) => {
    expect(renderMarkdown(text)).toBe(html);
  });

  test('rendered into the page nothing runs and no img element appears', () => {
    const host = document.createElement('div');
    (window as unknown as { hit?: boolean }).hit = false;
    host.innerHTML = renderMarkdown('**brave** <img src=x onerror="window.hit=true"> <a href="javascript:window.hit=true">x</a>');
    expect(host.querySelector('img')).toBeNull();
    expect(host.querySelector('strong')?.textContent).toBe('brave');
    expect(host.querySelector('a[href^="javascript"]')).toBeNull();
    expect((window as unknown as { hit?: boolean }).hit).toBe(false);
  });
});
