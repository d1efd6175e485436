// The bubble over a selection: formatting, the assistant's actions and Split.
import type { Editor } from '@tiptap/core';
import { BubbleMenu } from '@tiptap/react/menus';
import { executeCommand, withChord } from '../base/commands';
import { useSettingsStore } from '../model/settingsStore';
import { heldEditor, splitAtSelection } from '../model/editorActions';
import { useIdleEditorState } from './idleEditorState';

export function SelectionBubble({ editor, enabled }: { editor: Editor; enabled: boolean }) {
  const provider = useSettingsStore((s) => s.settings.provider_type);
  const marks = useIdleEditorState(editor, (e) => ({ bold: e.isActive('bold'), italic: e.isActive('italic'), underline: e.isActive('underline') }));

  const sendAction = (action: 'add-to-chat' | 'rewrite' | 'simplify') => {
    const { from, to } = editor.state.selection;
    const store = heldEditor();
    const scene = store.scenes.find((s) => s.id === store.activeSceneId);
    const chapter = store.chapters.find((c) => c.id === store.activeChapterId);
    executeCommand('chat.editorAction', {
      action,
      text: editor.state.doc.textBetween(from, to, ' '),
      from,
      to,
      sceneId: store.activeSceneId,
      sceneName: `Scene ${(scene?.sort_order ?? 0) + 1}`,
      chapterName: chapter?.name ?? '',
    });
    editor.commands.setTextSelection(to);
  };

  const button = (label: string, title: string, active: boolean | undefined, run: () => void) => (
    <button
      type="button"
      className={`sel-bubble__btn${active ? ' sel-bubble__btn--active' : ''}`}
      title={title}
      onMouseDown={(event) => event.preventDefault()}
      onClick={run}
    >
      {label}
    </button>
  );

  return (
    <BubbleMenu
      editor={editor}
      className="sel-bubble"
      options={{ placement: 'top', offset: 8 }}
      shouldShow={({ state }) => enabled && !state.selection.empty}
    >
      {button('B', 'Bold', marks?.bold, () => editor.chain().focus().toggleBold().run())}
      {button('I', 'Italic', marks?.italic, () => editor.chain().focus().toggleItalic().run())}
      {button('U', 'Underline', marks?.underline, () => editor.chain().focus().toggleUnderline().run())}
      {provider !== 'none' && (
        <>
          <span className="sel-bubble__sep" />
          {button('Chat', 'Add selection to chat', false, () => sendAction('add-to-chat'))}
          {button('Rewrite', 'Suggest a rewrite', false, () => sendAction('rewrite'))}
          {button('Simplify', 'Simplify this text', false, () => sendAction('simplify'))}
        </>
      )}
      <span className="sel-bubble__sep" />
      {button('Split', withChord('Split into new scene at cursor', 'editor.splitAtCursor'), false, () => void splitAtSelection())}
    </BubbleMenu>
  );
}
