// A book's cover in the sidebar: shown, replaced, removed, or added from the file dialog or a dropped file.
import { useEffect, useRef, useState } from 'react';
import { ConfirmDialog } from '../base/ConfirmDialog';
import { extensionOf, unsupportedText } from '../base/imageFile';
import { errorMessage, fileUrl } from '../ipc';
import { onFileDrop, windows } from '../ipc/window';
import { useProjectStore } from '../model/projectStore';
import type { Book } from '../model/manuscript';
import { deleteBookCover, uploadBookCover } from '../model/workspaceApi';
import { setBookCover } from '../model/workspaceTree';

export const COVER_EXTENSIONS = ['jpg', 'jpeg', 'png', 'gif', 'webp'];
export const COVER_FOLDER = 'assets/covers/';

/** A stored cover path is shown only when it is a plain file of "assets/covers/". */
export function isCoverPath(path: string): boolean {
  if (!path.startsWith(COVER_FOLDER)) return false;
  const rest = path.slice(COVER_FOLDER.length);
  return rest !== '' && !rest.includes('/') && !rest.includes('\\') && rest !== '.' && rest !== '..';
}

/** The picture's address; a new upload gets a new address where the address can carry one. */
function coverSource(path: string, version: number): string {
  const url = fileUrl(path);
  return url.includes('?') && version > 0 ? `${url}&v=${version}` : url;
}

export function CoverControl({ book, baseDir, disabled }: { book: Book; baseDir: string | null; disabled: boolean }) {
  const projectId = useProjectStore((s) => s.activeProject?.project_id ?? '');
  const [uploading, setUploading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [removing, setRemoving] = useState(false);
  const [version, setVersion] = useState(0);
  const zone = useRef<HTMLElement | null>(null);
  const cover = isCoverPath(book.cover_image) ? book.cover_image : '';

  const upload = async (path: string) => {
    setUploading(true);
    setError(null);
    try {
      const stored = await uploadBookCover(projectId, book.id, path);
      setBookCover(book.id, stored);
      setVersion((v) => v + 1);
      useProjectStore.getState().scheduleArchiveSave();
    } catch (failure) {
      setError(errorMessage(failure) || 'Upload failed');
    } finally {
      setUploading(false);
    }
  };

  const browse = async () => {
    const path = await windows().openDialog({ filters: [{ name: 'Images', extensions: COVER_EXTENSIONS }] });
    if (path) await upload(path);
  };

  useEffect(() => {
    if (disabled) return;
    return onFileDrop((drop) => {
      const rect = zone.current?.getBoundingClientRect();
      if (!rect || drop.x < rect.left || drop.x > rect.right || drop.y < rect.top || drop.y > rect.bottom) return;
      const name = drop.paths[0] ?? drop.names[0] ?? '';
      const ext = extensionOf(name);
      if (!COVER_EXTENSIONS.includes(ext)) {
        setError(unsupportedText(ext));
        return;
      }
      if (drop.paths[0]) void upload(drop.paths[0]);
      else void browse();
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [disabled, book.id, projectId]);

  const remove = async () => {
    setRemoving(false);
    try {
      await deleteBookCover(projectId, book.id);
      setBookCover(book.id, '');
      useProjectStore.getState().scheduleArchiveSave();
    } catch (failure) {
      setError(errorMessage(failure) || 'Delete failed');
    }
  };

  return (
    <div className="cover-control">
      {cover && baseDir ? (
        <div className="cover-control__image-wrap" ref={(element) => void (zone.current = element)}>
          <img className="cover-control__image" alt={`Cover of ${book.name}`} src={coverSource(`${baseDir}/${cover}`, version)} />
          {!disabled && (
            <div className="cover-control__actions">
              <button type="button" className="btn btn--small" onClick={() => void browse()}>
                Replace
              </button>
              <button type="button" className="btn btn--small" onClick={() => setRemoving(true)}>
                Remove
              </button>
            </div>
          )}
        </div>
      ) : (
        <button
          type="button"
          ref={(element) => void (zone.current = element)}
          className="cover-control__zone"
          disabled={disabled || uploading}
          onClick={() => void browse()}
        >
          {uploading ? (
            <span>Uploading…</span>
          ) : (
            <>
              <span className="cover-control__plus">+</span>
              <span className="cover-control__title">Add Cover Image</span>
              <span className="cover-control__hint">{'Drop an image or click to browse · 5 MB max'}</span>
            </>
          )}
        </button>
      )}
      {error && (
        <p className="sidebar__error" role="alert">
          {error}
        </p>
      )}
      <ConfirmDialog
        open={removing}
        title="Remove cover image?"
        message="This will permanently delete the cover image for this book."
        confirmLabel="Remove"
        onCancel={() => setRemoving(false)}
        onConfirm={() => void remove()}
      />
    </div>
  );
}
