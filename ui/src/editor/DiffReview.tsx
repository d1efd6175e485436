// The review of an AI rewrite: a second editor with the deletion and the marked rewrite, Accept or Reject.
import { EditorContent, useEditor } from '@tiptap/react';
import { useEffect } from 'react';
import { registerCommand, runKeyCommand, withChord } from '../base/commands';
import { parseDocument } from '../model/chapterDocument';
import { acceptedHtml, buildReview } from './diffReview';
import { exitDiffMode, useDiffStore } from '../model/diffStore';
import { cancelSaveTimers, currentEditor } from '../model/editorStore';
import { CORE_EXTENSIONS, SCENE_BREAK_INSERT, reviewExtensions } from './extensions';
import { isLockedStatus } from '../model/manuscript';
import { createSnapshot, scheduleArchiveSave } from '../model/projectActions';
import { editorBook, saveEditor } from '../model/editorActions';

/** Replaces the chapter document with the accepted text, saves at once, then the archive and the snapshot. */
export async function acceptReview(html: string): Promise<void> {
  const editor = currentEditor();
  if (!editor || isLockedStatus(editorBook()?.status)) return;
  const doc = parseDocument(editor.schema, html);
  exitDiffMode();
  editor.view.dispatch(editor.state.tr.replaceWith(0, editor.state.doc.content.size, doc.content).setMeta(SCENE_BREAK_INSERT, true));
  cancelSaveTimers();
  await saveEditor();
  scheduleArchiveSave();
  await createSnapshot('Accepted AI suggestion');
}

export function DiffReview() {
  const { snapshot, request } = useDiffStore();
  const review = useEditor({ extensions: reviewExtensions(), enableCoreExtensions: CORE_EXTENSIONS, content: '<p></p>', editable: true, immediatelyRender: true });

  useEffect(() => {
    if (!review || !request) return;
    buildReview(review, snapshot, request);
    requestAnimationFrame(() => {
      const first = review.view.dom.querySelector('.diff-deletion, .diff-addition') as HTMLElement | null;
      const surface = review.view.dom.closest('.editor__surface') as HTMLElement | null;
      if (first && surface) {
        const top = first.getBoundingClientRect().top - surface.getBoundingClientRect().top + surface.scrollTop - 80;
        surface.scrollTo({ top, behavior: 'smooth' });
      }
    });
  }, [review, snapshot, request]);

  useEffect(() => {
    const stops = [
      registerCommand('review.reject', exitDiffMode),
      registerCommand('review.accept', () => review && void acceptReview(acceptedHtml(review))),
    ];
    const onKey = (event: KeyboardEvent) => void runKeyCommand('review', event);
    window.addEventListener('keydown', onKey, true);
    return () => {
      for (const stop of stops) stop();
      window.removeEventListener('keydown', onKey, true);
    };
  }, [review]);

  return (
    <>
      <div className="diff-toolbar" role="toolbar" aria-label="AI review">
        <span className="diff-toolbar__indicator" aria-hidden="true" />
        <span className="diff-toolbar__label">Reviewing AI changes</span>
        <button type="button" className="diff-toolbar__reject" title={withChord('Discard all changes', 'review.reject')} onClick={() => exitDiffMode()}>
          Reject
        </button>
        <button
          type="button"
          className="diff-toolbar__accept"
          title={withChord('Accept all changes', 'review.accept')}
          onClick={() => review && void acceptReview(acceptedHtml(review))}
        >
          Accept
        </button>
      </div>
      {review && <EditorContent editor={review} className="editor__document editor__document--review" />}
    </>
  );
}
