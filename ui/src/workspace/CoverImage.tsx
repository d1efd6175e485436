// A book's cover picture in the sidebar and the project tab.
import type { Book } from '../model/manuscript';
import { fileUrl } from '../ipc';
import { isCoverPath } from './CoverControl';
import { useProjectBaseDir } from './useProjectBaseDir';

export function CoverImage({ book, small }: { book: Book; small?: boolean }) {
  const baseDir = useProjectBaseDir();
  if (!baseDir || !isCoverPath(book.cover_image)) return null;
  return <img className={`sidebar__cover${small ? ' sidebar__cover--small' : ''}`} alt={`Cover of ${book.name}`} src={fileUrl(`${baseDir}/${book.cover_image}`)} />;
}
