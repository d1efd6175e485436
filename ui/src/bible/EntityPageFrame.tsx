// The frame of a story-bible page: the list-and-detail layout bound to the page's selection, form and save,
// with Save in the detail's header unless the page gives its own header.
import type { ReactNode } from 'react';
import { EntityPageLayout, type EntityPageLayoutProps } from '../base/EntityPageLayout';
import { SaveButton } from './SaveButton';
import type { useEntityPage } from './useEntityPage';

type BoundProps = 'selectedId' | 'onSelect' | 'onDelete' | 'dirty' | 'onSave' | 'onDiscard' | 'error' | 'detailHeader';

export function EntityPageFrame<T extends { id: string }>({
  page,
  remove,
  detailHeader,
  ...layout
}: Omit<EntityPageLayoutProps, BoundProps> & {
  page: ReturnType<typeof useEntityPage<T>>;
  /** Deletes the entry from the story bible; the page then forgets it. */
  remove(id: string): void;
  detailHeader?: ReactNode;
}) {
  return (
    <EntityPageLayout
      {...layout}
      selectedId={page.selectedId}
      onSelect={page.select}
      onDelete={(id) => {
        remove(id);
        page.deleted(id);
      }}
      dirty={page.dirty}
      onSave={page.save}
      onDiscard={page.discard}
      error={page.saveError}
      detailHeader={detailHeader ?? <SaveButton dirty={page.dirty} onSave={page.save} />}
    />
  );
}
