// Focus mode: every top-level block but the one holding the cursor is dimmed.
import { Extension, type Editor } from '@tiptap/core';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';

const focusKey = new PluginKey<{ enabled: boolean }>('focusMode');

export const FocusMode = Extension.create({
  name: 'focusMode',
  addProseMirrorPlugins() {
    return [
      new Plugin<{ enabled: boolean }>({
        key: focusKey,
        state: {
          init: () => ({ enabled: false }),
          apply: (tr, value) => {
            const meta = tr.getMeta(focusKey) as { enabled: boolean } | undefined;
            return meta ?? value;
          },
        },
        props: {
          decorations(state) {
            if (!focusKey.getState(state)?.enabled) return null;
            const cursor = state.selection.from;
            const decorations: Decoration[] = [];
            state.doc.forEach((node, offset) => {
              const holds = cursor >= offset && cursor <= offset + node.nodeSize;
              decorations.push(Decoration.node(offset, offset + node.nodeSize, { class: holds ? 'focus-active' : 'focus-dimmed' }));
            });
            return DecorationSet.create(state.doc, decorations);
          },
        },
      }),
    ];
  },
});

export function setFocusMode(editor: Editor, enabled: boolean): void {
  editor.view.dispatch(editor.state.tr.setMeta(focusKey, { enabled }).setMeta('addToHistory', false));
}
