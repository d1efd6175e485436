import { describe, expect, it } from 'vitest';
import { asksRewrite, proseHtml, selectionMessage, withoutSelection } from './selection';

describe('a rewrite reply as scene paragraphs', () => {
  it.each([
    ['The tide turned.', '<p>The tide turned.</p>'],
    ['One line\nstill one.\n\nTwo.', '<p>One line still one.</p><p>Two.</p>'],
    ['<img src=x onerror=alert(1)> & "so"', '<p>&lt;img src=x onerror=alert(1)&gt; &amp; &quot;so&quot;</p>'],
    ['A **bold** and *soft* _tide_, 2*3*4.', '<p>A <strong>bold</strong> and <em>soft</em> <em>tide</em>, 2*3*4.</p>'],
    ['<!--tool_results:[]-->\n\nKept.', '<p>Kept.</p>'],
    ['  \n\n ', ''],
  ])('%j', (reply, html) => expect(proseHtml(reply)).toBe(html));
});

describe('the passage in a message', () => {
  const selection = { text: 'It rained.\nAll day.', from: 1, to: 9, sceneId: 's1', sceneName: 'Scene 2', chapterName: 'Harbour' };

  it('travels after the prompt and is read back apart from it', () => {
    const message = selectionMessage('Rewrite this passage ', selection);
    expect(message).toBe('Rewrite this passage\n\n[SELECTED TEXT from Harbour, Scene 2]\nIt rained.\nAll day.\n[/SELECTED TEXT]');
    expect(withoutSelection(message)).toEqual({ prompt: 'Rewrite this passage', passage: 'It rained.\nAll day.' });
    expect(withoutSelection('Plain words')).toEqual({ prompt: 'Plain words', passage: null });
  });

  it.each([
    ['Rewrite this passage', null, true],
    ['simplify it', 'question', true],
    ['Is this slow?', 'rewrite', true],
    ['Is this slow?', 'question', false],
  ])('%j with task %j asks a rewrite: %j', (prompt, task, expected) => expect(asksRewrite(prompt, task)).toBe(expected));
});
