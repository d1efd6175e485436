// The passing highlight of a scene the assistant has just changed; it follows later edits.
import { Extension, type Editor } from '@tiptap/core';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';

export const AI_HIGHLIGHT_MS = 2500;

type Range = { from: number; to: number } | null;
export const aiHighlightKey = new PluginKey<Range>('aiHighlight');

export const AiHighlight = Extension.create({
  name: 'aiHighlight',
  addProseMirrorPlugins() {
    return [
      new Plugin<Range>({
        key: aiHighlightKey,
        state: {
          init: () => null,
          apply(tr, value) {
            const meta = tr.getMeta(aiHighlightKey) as { range: Range } | undefined;
            if (meta) return meta.range;
            if (!value || !tr.docChanged) return value;
            const from = tr.mapping.map(value.from, 1);
            const to = tr.mapping.map(value.to, -1);
            return to > from ? { from, to } : null;
          },
        },
        props: {
          decorations(state) {
            const range = aiHighlightKey.getState(state);
            if (!range) return null;
            return DecorationSet.create(state.doc, [Decoration.inline(range.from, range.to, { class: 'ai-highlight' })]);
          },
        },
      }),
    ];
  },
});

let clearTimer: ReturnType<typeof setTimeout> | null = null;

/** Highlights a range for a while; a later request replaces it. */
export function highlightRange(editor: Editor, from: number, to: number): void {
  if (clearTimer) clearTimeout(clearTimer);
  editor.view.dispatch(editor.state.tr.setMeta(aiHighlightKey, { range: { from, to } }).setMeta('addToHistory', false));
  clearTimer = setTimeout(() => {
    clearTimer = null;
    if (!editor.isDestroyed) editor.view.dispatch(editor.state.tr.setMeta(aiHighlightKey, { range: null }).setMeta('addToHistory', false));
  }, AI_HIGHLIGHT_MS);
}
