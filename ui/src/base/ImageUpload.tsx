// An image the author adds, replaces or removes: the picture with its two buttons, or a drop zone that opens
// the file dialog or takes a file dropped on it. The caller stores the file; this control asks and reports.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { ConfirmDialog } from './ConfirmDialog';
import { extensionOf, unsupportedText } from './imageFile';
import { errorMessage, fileUrl } from '../ipc';
import { onFileDrop, windows } from '../ipc/window';

const IMAGE_EXTENSIONS = ['jpg', 'jpeg', 'png', 'gif', 'webp'];

/** The extension of a dropped path: the text after its last dot, or the whole path without one. */
const droppedExtension = (path: string) => (path.includes('.') ? extensionOf(path) : path.toLowerCase());

/** The picture's address; a new upload gets a new one, so the page loads the replaced file. */
function imageSource(path: string, version: number): string {
  const url = fileUrl(path);
  if (version === 0) return url;
  return `${url}${url.includes('?') ? '&' : '?'}v=${version}`;
}

/** The class of each part, so each place keeps its own look. */
export interface ImageUploadClasses {
  root: string;
  preview: string;
  image: string;
  actions: string;
  zone: string;
  /** Added to the zone while a dragged file is over it; without it the zone is not highlighted. */
  zoneOver?: string;
  plus: string;
  title: string;
  hint: string;
  error: string;
}

/** What the image picker shows and where it sends the chosen file. */
export interface ImageUploadProps {
  classes: ImageUploadClasses;
  /** The full path of the picture shown, or null for the drop zone. */
  imagePath: string | null;
  alt: string;
  addLabel: string;
  hint: ReactNode;
  removeTitle: string;
  removeMessage: string;
  /** No buttons on the picture, a zone that cannot be used and no drops taken. */
  disabled?: boolean;
  /** Stores the chosen file; a failure's text is shown. */
  upload(path: string): Promise<void>;
  remove(): Promise<void>;
  /** What the drop listener follows: a change starts it again. */
  dropKey: string;
}

/** A drop zone and file button for one image, with its preview and removal. */
export function ImageUpload(props: ImageUploadProps) {
  const { classes, disabled = false } = props;
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [removing, setRemoving] = useState(false);
  const [dragOver, setDragOver] = useState(false);
  const [version, setVersion] = useState(0);
  const zone = useRef<HTMLElement | null>(null);
  const latest = useRef(props);
  latest.current = props;

  const run = async (work: () => Promise<void>, fallback: string) => {
    setBusy(true);
    setError(null);
    try {
      await work();
    } catch (failure) {
      setError(errorMessage(failure) || fallback);
    } finally {
      setBusy(false);
    }
  };

  const upload = (path: string) =>
    run(async () => {
      await latest.current.upload(path);
      setVersion((current) => current + 1);
    }, 'Upload failed');

  const browse = async () => {
    const path = await windows().openDialog({ filters: [{ name: 'Images', extensions: IMAGE_EXTENSIONS }] });
    if (path) await upload(path);
  };

  const remove = () => {
    setRemoving(false);
    return run(() => latest.current.remove(), 'Delete failed');
  };

  const highlights = classes.zoneOver !== undefined;
  useEffect(() => {
    if (disabled) return;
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
    if (!highlights) return stopDrop;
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
  }, [disabled, props.dropKey, highlights]);

  const keepZone = (element: HTMLElement | null) => void (zone.current = element);
  return (
    <div className={classes.root}>
      {props.imagePath !== null ? (
        <div className={classes.preview} ref={keepZone}>
          <img className={classes.image} alt={props.alt} src={imageSource(props.imagePath, version)} />
          {!disabled && (
            <div className={classes.actions}>
              <button type="button" className="btn btn--small" disabled={busy} onClick={() => void browse()}>
                Replace
              </button>
              <button type="button" className="btn btn--small" disabled={busy} onClick={() => setRemoving(true)}>
                Remove
              </button>
            </div>
          )}
        </div>
      ) : (
        <button
          type="button"
          ref={keepZone}
          className={dragOver && classes.zoneOver ? `${classes.zone} ${classes.zoneOver}` : classes.zone}
          disabled={disabled || busy}
          onClick={() => void browse()}
        >
          {busy ? (
            <span>Uploading…</span>
          ) : (
            <>
              <span className={classes.plus}>+</span>
              <span className={classes.title}>{props.addLabel}</span>
              <span className={classes.hint}>{props.hint}</span>
            </>
          )}
        </button>
      )}
      {error && (
        <p className={classes.error} role="alert">
          {error}
        </p>
      )}
      <ConfirmDialog
        open={removing}
        title={props.removeTitle}
        message={props.removeMessage}
        confirmLabel="Remove"
        onCancel={() => setRemoving(false)}
        onConfirm={() => void remove()}
      />
    </div>
  );
}
