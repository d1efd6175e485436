// An entity's featured image: shown, replaced, removed, or added from the file dialog or a dropped file.
import { useEffect, useRef, useState } from 'react';
import { ConfirmDialog } from '../base/ConfirmDialog';
import { errorMessage, fileUrl } from '../ipc';
import { onFileDrop, windows } from '../ipc/window';
import { useProjectStore } from '../model/projectStore';
import { extensionOf, unsupportedText } from '../base/imageFile';
import { isEntityImagePath } from './entityModel';
import { deleteEntityImage, uploadEntityImage } from '../model/storyBibleApi';

export const IMAGE_EXTENSIONS = ['jpg', 'jpeg', 'png', 'gif', 'webp'];

/** The extension of a dropped path: the text after its last dot, or the whole path without one. */
export const droppedExtension = (path: string) => (path.includes('.') ? extensionOf(path) : path.toLowerCase());

function imageSource(path: string, version: number): string {
  const url = fileUrl(path);
  if (version === 0) return url;
  return `${url}${url.includes('?') ? '&' : '?'}v=${version}`;
}

export function FeaturedImage(props: {
  projectId: string;
  entityType: 'character' | 'location' | 'item' | 'world_entry';
  entityId: string;
  featuredImage: string;
  baseDir: string;
  name: string;
  onChange(path: string): void;
}) {
  const { projectId, entityType, entityId } = props;
  const [uploading, setUploading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [removing, setRemoving] = useState(false);
  const [dragOver, setDragOver] = useState(false);
  const [version, setVersion] = useState(0);
  const zone = useRef<HTMLElement | null>(null);
  const onChange = useRef(props.onChange);
  onChange.current = props.onChange;
  const shown = isEntityImagePath(props.featuredImage, entityId) && props.baseDir !== '';

  const upload = async (path: string) => {
    setUploading(true);
    setError(null);
    try {
      const stored = await uploadEntityImage(projectId, entityType, entityId, path);
      setVersion((current) => current + 1);
      onChange.current(stored);
      useProjectStore.getState().scheduleArchiveSave();
    } catch (failure) {
      setError(errorMessage(failure) || 'Upload failed');
    } finally {
      setUploading(false);
    }
  };

  const browse = async () => {
    const path = await windows().openDialog({ filters: [{ name: 'Images', extensions: IMAGE_EXTENSIONS }] });
    if (path) await upload(path);
  };

  useEffect(() => {
    const inside = (x: number, y: number) => {
      const rect = zone.current?.getBoundingClientRect();
      return !!rect && x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
    };
    const stopDrop = onFileDrop((drop) => {
      setDragOver(false);
      if (!inside(drop.x, drop.y)) return;
      const name = drop.paths[0] ?? drop.names[0] ?? '';
      const ext = droppedExtension(name);
      if (!IMAGE_EXTENSIONS.includes(ext)) {
        setError(unsupportedText(ext));
        return;
      }
      // A browser gives no path of a dropped file: the file dialog asks for it.
      if (drop.paths[0]) void upload(drop.paths[0]);
      else void browse();
    });
    const over = (event: DragEvent) => setDragOver(inside(event.clientX, event.clientY));
    const leave = (event: DragEvent) => {
      if (event.relatedTarget === null) setDragOver(false);
    };
    window.addEventListener('dragover', over);
    window.addEventListener('dragleave', leave);
    return () => {
      stopDrop();
      window.removeEventListener('dragover', over);
      window.removeEventListener('dragleave', leave);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [projectId, entityType, entityId]);

  const remove = async () => {
    setRemoving(false);
    setUploading(true);
    setError(null);
    try {
      await deleteEntityImage(projectId, entityType, entityId);
      onChange.current('');
      useProjectStore.getState().scheduleArchiveSave();
    } catch (failure) {
      setError(errorMessage(failure) || 'Delete failed');
    } finally {
      setUploading(false);
    }
  };

  return (
    <div className="featured-image">
      {shown ? (
        <div className="featured-image__preview" ref={(element) => void (zone.current = element)}>
          <img className="featured-image__img" alt={props.name} src={imageSource(`${props.baseDir}/${props.featuredImage}`, version)} />
          <div className="featured-image__overlay">
            <button type="button" className="btn btn--small" disabled={uploading} onClick={() => void browse()}>
              Replace
            </button>
            <button type="button" className="btn btn--small" disabled={uploading} onClick={() => setRemoving(true)}>
              Remove
            </button>
          </div>
        </div>
      ) : (
        <button
          type="button"
          ref={(element) => void (zone.current = element)}
          className={`featured-image__zone${dragOver ? ' featured-image__zone--over' : ''}`}
          disabled={uploading}
          onClick={() => void browse()}
        >
          {uploading ? (
            <span>Uploading…</span>
          ) : (
            <>
              <span className="featured-image__plus">+</span>
              <span className="featured-image__title">Add Image</span>
              <span className="featured-image__hint">
                {'Drop an image or click to browse · '}
                <strong>2 MB</strong>
                {' max'}
              </span>
            </>
          )}
        </button>
      )}
      {error && (
        <p className="featured-image__error" role="alert">
          {error}
        </p>
      )}
      <ConfirmDialog
        open={removing}
        title="Remove image?"
        message="This will permanently delete the featured image for this entity."
        confirmLabel="Remove"
        onCancel={() => setRemoving(false)}
        onConfirm={() => void remove()}
      />
    </div>
  );
}
