// The answer to a save that failed: for a scene another writer saved meanwhile, keep the author's text as a
// new scene beside theirs, copy it, or take the saved version; before leaving, the same question.
import * as Dialog from '@radix-ui/react-dialog';
import { useState } from 'react';
import { windows } from '../ipc/window';
import { answerLeaveQuestion, editorUnsavedText, keepMineAsNewScenes, saveEditor, takeSavedVersion } from '../model/editorActions';
import { useEditorStore } from '../model/editorStore';

/** Copies the author's unsaved text; answers whether the clipboard took it. */
async function copyMine(): Promise<boolean> {
  try {
    await windows().writeClipboard(editorUnsavedText());
    return true;
  } catch (error) {
    console.error('[Editor] Copying the unsaved text failed:', error);
    return false;
  }
}

/** The choices; each answers whether the save no longer stands in the way. */
function Choices({ onDone }: { onDone(resolved: boolean): void }) {
  const refused = useEditorStore((s) => s.refusedSceneIds.length > 0);
  const [busy, setBusy] = useState(false);
  const [copyFailed, setCopyFailed] = useState(false);
  const run = (work: () => Promise<boolean>) => async () => {
    setBusy(true);
    const resolved = await work();
    setBusy(false);
    onDone(resolved);
  };
  const copyThen = (next: () => Promise<boolean>) => async () => {
    if (!(await copyMine())) {
      setCopyFailed(true);
      return false;
    }
    return next();
  };
  return (
    <div className="editor__refusal-actions">
      {refused ? (
        <>
          <button type="button" className="btn btn--primary btn--small" disabled={busy} onClick={run(keepMineAsNewScenes)}>
            Keep mine as a new scene
          </button>
          <button type="button" className="btn btn--small" disabled={busy} onClick={run(copyThen(takeSavedVersion))}>
            Copy mine, take the saved version
          </button>
          <button type="button" className="btn btn--small" disabled={busy} onClick={run(takeSavedVersion)}>
            Take the saved version
          </button>
        </>
      ) : (
        <>
          <button type="button" className="btn btn--primary btn--small" disabled={busy} onClick={run(saveEditor)}>
            Try again
          </button>
          <button type="button" className="btn btn--small" disabled={busy} onClick={run(copyThen(async () => false))}>
            Copy my text
          </button>
        </>
      )}
      {copyFailed && <span className="editor__refusal-note">The clipboard did not take the text; your text is still here.</span>}
    </div>
  );
}

const REFUSED_TEXT = 'Another window or tab saved this scene after you opened it. Your text is still here.';

/** Under the header while a scene's write stays refused. */
export function RefusedSaveBanner() {
  const refused = useEditorStore((s) => s.refusedSceneIds.length > 0);
  const question = useEditorStore((s) => s.leaveQuestion);
  if (!refused || question) return null;
  return (
    <div className="editor__refusal" role="alert">
      <p className="editor__refusal-text">{REFUSED_TEXT}</p>
      <Choices onDone={() => {}} />
    </div>
  );
}

/** Asked when the chapter is left while its save failed. */
export function LeaveQuestion() {
  const open = useEditorStore((s) => s.leaveQuestion);
  const saveError = useEditorStore((s) => s.saveError);
  const refused = useEditorStore((s) => s.refusedSceneIds.length > 0);
  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && answerLeaveQuestion(false)}>
      <Dialog.Portal>
        <Dialog.Overlay className="modal-overlay" />
        <Dialog.Content className="modal confirm-dialog editor__leave-question" aria-describedby="editor-leave-question">
          <Dialog.Title className="modal__title">Your text is not saved</Dialog.Title>
          <p id="editor-leave-question" className="confirm-dialog__message">
            {refused ? REFUSED_TEXT : (saveError ?? 'The chapter was not saved.')}
          </p>
          <Choices onDone={(resolved) => resolved && answerLeaveQuestion(true)} />
          <div className="modal__actions">
            <button type="button" className="btn" onClick={() => answerLeaveQuestion(false)}>
              Stay
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
