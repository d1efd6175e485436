// A book's cover in the sidebar: shown, replaced, removed, or added from the file dialog or a dropped file.
import { ImageUpload, type ImageUploadClasses } from '../base/ImageUpload';
import { useProjectStore } from '../model/projectStore';
import type { Book } from '../model/manuscript';
import { setBookCover } from '../model/workspaceTree';
import { scheduleArchiveSave } from '../model/projectActions';
import { deleteBookCover, uploadBookCover } from '../ipc/calls';

const COVER_FOLDER = 'assets/covers/';

/** A stored cover path is shown only when it is a plain file of "assets/covers/". */
export function isCoverPath(path: string): boolean {
  if (!path.startsWith(COVER_FOLDER)) return false;
  const rest = path.slice(COVER_FOLDER.length);
  return rest !== '' && !rest.includes('/') && !rest.includes('\\') && rest !== '.' && rest !== '..';
}

const CLASSES: ImageUploadClasses = {
  root: 'cover-control',
  preview: 'cover-control__image-wrap',
  image: 'cover-control__image',
  actions: 'cover-control__actions',
  zone: 'cover-control__zone',
  plus: 'cover-control__plus',
  title: 'cover-control__title',
  hint: 'cover-control__hint',
  error: 'sidebar__error',
};

export function CoverControl({ book, baseDir, disabled }: { book: Book; baseDir: string | null; disabled: boolean }) {
  const projectId = useProjectStore((s) => s.activeProject?.project_id ?? '');
  const cover = isCoverPath(book.cover_image) ? book.cover_image : '';
  return (
    <ImageUpload
      classes={CLASSES}
      imagePath={cover && baseDir ? `${baseDir}/${cover}` : null}
      alt={`Cover of ${book.name}`}
      addLabel="Add Cover Image"
      hint="Drop an image or click to browse · 5 MB max"
      removeTitle="Remove cover image?"
      removeMessage="This will permanently delete the cover image for this book."
      disabled={disabled}
      dropKey={`${projectId}/${book.id}`}
      upload={async (path) => {
        setBookCover(book.id, await uploadBookCover({ projectId, bookId: book.id, sourcePath: path }));
        scheduleArchiveSave();
      }}
      remove={async () => {
        await deleteBookCover({ projectId, bookId: book.id });
        setBookCover(book.id, '');
        scheduleArchiveSave();
      }}
    />
  );
}
