// The two-pane list-and-detail layout of the story-bible pages and the Book Notes page: a searchable list
// with add and delete, the detail of the chosen entry, its empty state and the unsaved-changes prompt.
import * as Dialog from '@radix-ui/react-dialog';
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { ConfirmDialog } from './ConfirmDialog';
import { Icon } from './Icon';
import { useNavigationStore } from './navigationStore';
import { windows } from '../ipc/window';
import { groupEntries, searchEntries, singularNoun, type EntityEntry } from './entityList';
import './entityPage.css';

export type { EntityEntry } from './entityList';

const DOCS_BASE = 'https://pagora.app/docs/';

/** What an entity page's list and detail columns hold. */
export interface EntityPageLayoutProps {
  title: string;
  entries: EntityEntry[];
  selectedId: string | null;
  onSelect(id: string | null): void;
  onDelete(id: string): void;
  addLabel: string;
  onAdd(): void;
  searchPlaceholder: string;
  /** With an order the list is grouped: these groups first, then any other in the order met. */
  groupOrder?: string[];
  empty: { icon: string; description: ReactNode; docsTopic: string };
  /** The chosen entry's header actions and form. */
  detailHeader?: ReactNode;
  detail?: ReactNode;
  dirty: boolean;
  /** Answers whether the entry was stored. */
  onSave(): Promise<boolean>;
  onDiscard(): void;
  error?: string | null;
}

type Pending = { kind: 'select'; id: string | null } | { kind: 'page' };

/** The two-column frame of the story-bible pages: the searchable list and the chosen entry. */
export function EntityPageLayout(props: EntityPageLayoutProps) {
  const { title, entries, selectedId, dirty } = props;
  const [search, setSearch] = useState('');
  const [pending, setPending] = useState<Pending | null>(null);
  const [deleting, setDeleting] = useState<EntityEntry | null>(null);
  const pendingNav = useNavigationStore((s) => s.pendingNavTarget);

  const detailBody = useRef<HTMLDivElement>(null);
  const shown = useMemo(() => searchEntries(entries, search), [entries, search]);
  const groups = useMemo(() => groupEntries(shown, props.groupOrder), [shown, props.groupOrder]);

  useEffect(() => {
    detailBody.current?.scrollTo?.({ top: 0 });
  }, [selectedId]);

  // Leaving the page with a changed entry asks first.
  useEffect(() => {
    const navigation = useNavigationStore.getState();
    navigation.setDirtyGuard(dirty ? () => true : null);
    return () => useNavigationStore.getState().setDirtyGuard(null);
  }, [dirty]);
  useEffect(() => {
    if (pendingNav && dirty) setPending({ kind: 'page' });
  }, [pendingNav, dirty]);

  // Choosing the chosen entry again reloads it and drops its edits.
  const choose = (id: string | null) => {
    if (dirty && id !== selectedId) setPending({ kind: 'select', id });
    else props.onSelect(id);
  };

  const goOn = (target: Pending) => {
    setPending(null);
    if (target.kind === 'select') props.onSelect(target.id);
    else {
      const navigation = useNavigationStore.getState();
      const page = navigation.pendingNavTarget;
      navigation.setDirtyGuard(null);
      if (page) navigation.forceSetPage(page);
    }
  };

  const stay = () => {
    if (pending?.kind === 'page') useNavigationStore.getState().clearPendingNav();
    setPending(null);
  };

  const singular = singularNoun(title);
  const selected = entries.find((entry) => entry.id === selectedId) ?? null;

  return (
    <div className="entity-page">
      <aside className="entity-page__list-pane">
        <header className="entity-page__list-header">
          <h1 className="entity-page__title">
            {title} <span className="entity-page__count">{entries.length}</span>
          </h1>
          <input
            className="field__input entity-page__search"
            type="search"
            placeholder={props.searchPlaceholder}
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
        </header>
        <ul className="entity-page__list">
          {entries.length === 0 && <li className="entity-page__list-empty">{`No ${title.toLowerCase()} yet`}</li>}
          {entries.length > 0 && shown.length === 0 && <li className="entity-page__list-empty">No results</li>}
          {groups.map(({ group, entries: members }) => (
            <li key={group ?? ''} className="entity-page__group">
              {group !== null && <div className="entity-page__group-label">{group}</div>}
              <ul className="entity-page__group-list">
                {members.map((entry) => (
                  <li key={entry.id} className={`entity-page__entry${entry.id === selectedId ? ' entity-page__entry--selected' : ''}`}>
                    <button type="button" className="entity-page__entry-main" aria-current={entry.id === selectedId ? 'true' : undefined} onClick={() => choose(entry.id)}>
                      <span className="entity-page__entry-text">
                        <span className="entity-page__entry-name">{entry.name || 'Untitled'}</span>
                        {entry.subtitle && <span className="entity-page__entry-subtitle">{entry.subtitle}</span>}
                      </span>
                      {entry.badge && <span className={entry.badgeClass ?? 'category-badge'}>{entry.badge}</span>}
                    </button>
                    <button type="button" className="entity-page__entry-delete" title="Delete" aria-label={`Delete ${(entry.title ?? entry.name) || 'Untitled'}`} onClick={() => setDeleting(entry)}>
                      ✕
                    </button>
                  </li>
                ))}
              </ul>
            </li>
          ))}
        </ul>
        <footer className="entity-page__list-footer">
          <button type="button" className="btn btn--primary entity-page__add" onClick={props.onAdd}>
            {`+ ${props.addLabel}`}
          </button>
        </footer>
      </aside>
      <section className="entity-page__detail">
        {selected ? (
          <>
            <header className="entity-page__detail-header">
              <h2 className="entity-page__detail-title">{(selected.title ?? selected.name) || 'Untitled'}</h2>
              <div className="entity-page__detail-actions">{props.detailHeader}</div>
            </header>
            {props.error && (
              <p className="entity-page__error" role="alert">
                {props.error}
              </p>
            )}
            <div className="entity-page__detail-body" ref={detailBody}>
              {props.detail}
            </div>
          </>
        ) : (
          <div className="entity-page__empty">
            <Icon name={props.empty.icon} size={40} />
            <p className="entity-page__empty-text">{props.empty.description}</p>
            <button type="button" className="entity-page__docs-link" onClick={() => void windows().openExternal(`${DOCS_BASE}${props.empty.docsTopic}`)}>
              {'Learn more in the docs →'}
            </button>
          </div>
        )}
      </section>
      <ConfirmDialog
        open={deleting !== null}
        title={`Delete ${singular}?`}
        message={`Are you sure you want to delete "${(deleting?.title ?? deleting?.name) || 'Untitled'}"? This cannot be undone.`}
        onCancel={() => setDeleting(null)}
        onConfirm={() => {
          if (deleting) props.onDelete(deleting.id);
          setDeleting(null);
        }}
      />
      <Dialog.Root open={pending !== null} onOpenChange={(open) => !open && stay()}>
        <Dialog.Portal>
          <Dialog.Overlay className="modal-overlay" />
          <Dialog.Content className="modal confirm-dialog" aria-describedby="unsaved-text">
            <Dialog.Title className="modal__title">Unsaved Changes</Dialog.Title>
            <p id="unsaved-text" className="confirm-dialog__message">
              You have unsaved changes. Would you like to save them before leaving?
            </p>
            <div className="modal__actions">
              <button
                type="button"
                className="btn"
                onClick={() => {
                  const target = pending;
                  props.onDiscard();
                  if (target) goOn(target);
                }}
              >
                Discard
              </button>
              <button type="button" className="btn" onClick={stay}>
                Cancel
              </button>
              <button
                type="button"
                autoFocus
                className="btn btn--primary"
                onClick={async () => {
                  // Only a stored entry lets the author go on; a failed save keeps the page and its edits.
                  const target = pending;
                  if ((await props.onSave()) && target) goOn(target);
                  else stay();
                }}
              >
                Save
              </button>
            </div>
          </Dialog.Content>
        </Dialog.Portal>
      </Dialog.Root>
    </div>
  );
}
