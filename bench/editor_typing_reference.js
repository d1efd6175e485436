// The typing benchmark's second reference: the least ProseMirror editor (paragraphs, emphasis, undo history and
// the base keys), with no framework around it, bundled by the benchmark and mounted on an element of the page.
import { baseKeymap } from '../ui/node_modules/prosemirror-commands/dist/index.js';
import { history, redo, undo } from '../ui/node_modules/prosemirror-history/dist/index.js';
import { keymap } from '../ui/node_modules/prosemirror-keymap/dist/index.js';
import { DOMParser, Schema } from '../ui/node_modules/prosemirror-model/dist/index.js';
import { EditorState } from '../ui/node_modules/prosemirror-state/dist/index.js';
import { EditorView } from '../ui/node_modules/prosemirror-view/dist/index.js';

const schema = new Schema({
  nodes: {
    doc: { content: 'block+' },
    paragraph: { group: 'block', content: 'inline*', parseDOM: [{ tag: 'p' }], toDOM: () => ['p', 0] },
    text: { group: 'inline' },
  },
  marks: {
    em: { parseDOM: [{ tag: 'em' }, { tag: 'i' }], toDOM: () => ['em', 0] },
    strong: { parseDOM: [{ tag: 'strong' }, { tag: 'b' }], toDOM: () => ['strong', 0] },
  },
});

/** Replaces the element's content by an editor of it. */
window.mountReferenceEditor = (element) => {
  const doc = DOMParser.fromSchema(schema).parse(element);
  element.textContent = '';
  const plugins = [history(), keymap({ 'Mod-z': undo, 'Mod-y': redo, 'Mod-Shift-z': redo }), keymap(baseKeymap)];
  new EditorView(element, { state: EditorState.create({ doc, plugins }) });
};
