// Step 1: a manuscript file chosen in the open dialog or dropped on the window, and how chapters are found.
import { FileUp, Loader2 } from 'lucide-react';
import { useEffect, useState } from 'react';
import { onDragDrop, windows } from '../ipc/window';
import { ACCEPTED_TYPES, isAcceptedFile, useImportStore } from './importStore';

const MANUSCRIPT_FILTER = [{ name: 'Manuscript', extensions: ACCEPTED_TYPES }];
const NBSP = '\u00a0';

export function UploadStep() {
  const isLoading = useImportStore((s) => s.isLoading);
  const parseProgress = useImportStore((s) => s.parseProgress);
  const error = useImportStore((s) => s.error);
  const [dragging, setDragging] = useState(false);

  useEffect(
    () =>
      onDragDrop((event) => {
        if (event.type === 'over') setDragging(true);
        else if (event.type === 'leave') setDragging(false);
        else {
          setDragging(false);
          const first = event.paths[0];
          if (first && isAcceptedFile(first) && !useImportStore.getState().isLoading) {
            void useImportStore.getState().parseFile(first);
          }
        }
      }),
    [],
  );

  const choose = async () => {
    if (isLoading) return;
    const path = await windows()
      .openDialog({ filters: MANUSCRIPT_FILTER })
      .catch(() => null);
    if (path) await useImportStore.getState().parseFile(path);
  };

  return (
    <div className="import-upload">
      <div className="import-upload__main">
        <button
          className={`import-drop${dragging ? ' import-drop--over' : ''}`}
          onClick={() => void choose()}
          disabled={isLoading}
          aria-busy={isLoading}
        >
          {isLoading ? (
            <>
              <Loader2 className="import-spin" size={32} aria-hidden="true" />
              <span className="import-drop__label">
                {parseProgress && parseProgress.pages > 0
                  ? `Reading page ${parseProgress.page.toLocaleString('en-US')} of ${parseProgress.pages.toLocaleString('en-US')}...`
                  : 'Analysing manuscript...'}
              </span>
            </>
          ) : (
            <>
              <FileUp size={32} aria-hidden="true" />
              <span className="import-drop__label">
                {dragging ? 'Drop your manuscript here' : 'Click or drag a manuscript file here'}
              </span>
              <span className="import-drop__hint">.docx, .rtf, .txt, .md, or .pdf files supported</span>
            </>
          )}
        </button>
        {error && (
          <p className="import-upload__error" role="alert">
            {error}
          </p>
        )}
      </div>
      <aside className="import-help">
        <h3 className="import-help__heading">How Pagora finds chapters and scenes</h3>
        <p>
          Pagora automatically looks for common chapter headings such as “Chapter 1” or “CHAPTER I”, and scene breaks from
          standard separators:
        </p>
        <p className="import-help__codes">
          <code>***</code> <code>---</code> <code>~~~</code> <span>or</span> <code>Scene 1 — Title</code>
        </p>
        <h3 className="import-help__heading">Want more control?</h3>
        <p>Add markers at the start of a line to tell Pagora exactly where your chapters and scenes begin:</p>
        <p className="import-help__codes">
          <strong>Chapters:</strong> <code>[chapter]</code>
          <span>{`${NBSP}or with a title:${NBSP}`}</span>
          <code>[chapter: The Departure]</code>
        </p>
        <p className="import-help__codes">
          <strong>Scenes:</strong> <code>[scene]</code>
          <span>{`${NBSP}or with a description:${NBSP}`}</span>
          <code>[scene: Brief description]</code>
        </p>
      </aside>
    </div>
  );
}
