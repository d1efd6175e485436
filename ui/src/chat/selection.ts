// A passage of the Editor handed to the chat: how it travels in the message and how a rewrite of it returns.
import { currentEditor } from '../model/editorStore';
import { enterDiffMode, inDiffMode } from '../model/diffStore';
import { heldEditor } from '../model/editorActions';
import { readMarkers } from './markers';

export interface ChatSelection {
  text: string;
  from: number;
  to: number;
  sceneId: string | null;
  sceneName: string;
  chapterName: string;
}

/** The detail of the Editor's "Chat", "Rewrite" and "Simplify": a selection when it holds text. */
export function selectionFromAction(detail: unknown): ChatSelection | null {
  if (!detail || typeof detail !== 'object') return null;
  const d = detail as Record<string, unknown>;
  if (typeof d.text !== 'string' || d.text.trim() === '') return null;
  if (typeof d.from !== 'number' || typeof d.to !== 'number' || !(d.from < d.to)) return null;
  return {
    text: d.text,
    from: d.from,
    to: d.to,
    sceneId: typeof d.sceneId === 'string' ? d.sceneId : null,
    sceneName: typeof d.sceneName === 'string' ? d.sceneName : '',
    chapterName: typeof d.chapterName === 'string' ? d.chapterName : '',
  };
}

/** The message the pipeline reads: the author's words, then the passage between its markers. */
export function selectionMessage(prompt: string, selection: ChatSelection): string {
  const place = [selection.chapterName, selection.sceneName].filter((part) => part !== '').join(', ');
  const head = place === '' ? '[SELECTED TEXT]' : `[SELECTED TEXT from ${place}]`;
  return `${prompt.trim()}\n\n${head}\n${selection.text}\n[/SELECTED TEXT]`;
}

/** The author's words of a message, without the passage it carries. */
export function withoutSelection(message: string): { prompt: string; passage: string | null } {
  const match = /\n*\[SELECTED TEXT[^\]\n]*\]\n([\s\S]*?)\n\[\/SELECTED TEXT\]\s*$/.exec(message);
  if (!match) return { prompt: message, passage: null };
  return { prompt: message.slice(0, match.index), passage: match[1] };
}

/** Whether the reply to this message is a rewrite of its passage (the pipeline's own test). */
export function asksRewrite(prompt: string, taskType: unknown): boolean {
  return taskType === 'rewrite' || /rewrite|simplify/i.test(prompt);
}

const escapeHtml = (text: string) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

/** The model's prose as scene paragraphs: escaped text, blank lines between paragraphs, bold and italic kept. */
export function proseHtml(reply: string): string {
  const paragraphs = readMarkers(reply)
    .text.replace(/\r\n?/g, '\n')
    .split(/\n\s*\n/)
    .map((part) => part.trim())
    .filter((part) => part !== '');
  return paragraphs
    .map((part) => {
      const inline = escapeHtml(part.replace(/\s*\n\s*/g, ' '))
        .replace(/\*\*([^*\n]+?)\*\*/g, '<strong>$1</strong>')
        .replace(/(^|[^\w*])\*([^*\n]+?)\*(?![\w*])/g, '$1<em>$2</em>')
        .replace(/(^|[^\w])_([^_\n]+?)_(?!\w)/g, '$1<em>$2</em>');
      return `<p>${inline}</p>`;
    })
    .join('');
}

/**
 * Hands a rewrite to the Editor's review, when the Editor still shows the passage where it was chosen.
 * Answers false when it does not (another chapter, edited text, a review already running).
 */
export function reviewRewrite(selection: ChatSelection, reply: string): boolean {
  const editor = currentEditor();
  const aiHtml = proseHtml(reply);
  if (!editor || editor.isDestroyed || inDiffMode() || aiHtml === '') return false;
  const held = heldEditor();
  const scene = held.scenes.find((s) => s.id === selection.sceneId);
  if (selection.sceneId !== null && (!scene || scene.chapter_id !== held.activeChapterId)) return false;
  const doc = editor.state.doc;
  if (selection.to > doc.content.size || doc.textBetween(selection.from, selection.to, ' ') !== selection.text) return false;
  enterDiffMode(editor.getHTML(), { aiHtml, from: selection.from, to: selection.to, hasSelection: true });
  return true;
}
