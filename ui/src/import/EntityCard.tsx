// One reviewed character, location, item or event: its switch, editable name, badges and body.
import { memo, useEffect, useState, type KeyboardEvent } from 'react';
import { AcceptSwitch } from './AcceptSwitch';
import { MergePopover } from './MergePopover';
import { useImportStore, type EntityKind, type ReviewCharacter, type ReviewEvent, type ReviewItem, type ReviewLocation } from './importStore';

type Entry = ReviewCharacter | ReviewLocation | ReviewItem | ReviewEvent;

function CardBody({ kind, index, entry }: { kind: EntityKind; index: number; entry: Entry }) {
  const store = useImportStore.getState();
  return (
    <div className="import-card__body">
      <textarea
        className="field__input import-card__description"
        placeholder="Description…"
        aria-label="Description"
        rows={2}
        value={entry.description}
        onChange={(event) => store.updateDescription(kind, index, event.target.value)}
      />
      {kind === 'characters' && (entry as ReviewCharacter).aliases.length > 0 && (
        <ul className="import-card__aliases" aria-label="Aliases">
          {(entry as ReviewCharacter).aliases.map((alias, at) => (
            <li key={`${at}-${alias}`} className="chip import-card__alias">
              <span>{alias}</span>
              <button
                type="button"
                className="chip__remove"
                title="Remove alias"
                aria-label={`Remove alias ${alias}`}
                onClick={() => store.removeAlias(index, at)}
              >
                ×
              </button>
            </li>
          ))}
        </ul>
      )}
      {kind === 'items' && (entry as ReviewItem).significance && (
        <p className="import-card__significance">{(entry as ReviewItem).significance}</p>
      )}
    </div>
  );
}

function badgeOf(kind: EntityKind, entry: Entry): string {
  if (kind === 'characters') return (entry as ReviewCharacter).role;
  if (kind === 'locations') return (entry as ReviewLocation).location_type;
  if (kind === 'items') return (entry as ReviewItem).item_type;
  return '';
}

export const EntityCard = memo(function EntityCard({
  kind,
  index,
  entry,
  canMerge,
}: {
  kind: EntityKind;
  index: number;
  entry: Entry;
  /** The kind has more than one entry. */
  canMerge: boolean;
}) {
  // The name is committed when the field is left, so a rename is one change, not one per key.
  const [draft, setDraft] = useState(entry.name);
  useEffect(() => setDraft(entry.name), [entry.name]);
  const commit = () => {
    if (draft !== entry.name) useImportStore.getState().updateName(kind, index, draft);
  };
  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') event.currentTarget.blur();
    if (event.key === 'Escape') {
      event.stopPropagation();
      setDraft(entry.name);
    }
  };
  const badge = badgeOf(kind, entry);
  const mentions = 'mentions' in entry ? entry.mentions : null;
  return (
    <article className={`import-card${entry.accepted ? '' : ' import-card--rejected'}`} aria-label={entry.name}>
      <header className="import-card__header">
        <AcceptSwitch
          checked={entry.accepted}
          label={`Accept ${entry.name}`}
          onChange={() => useImportStore.getState().toggleAccepted(kind, index)}
        />
        <input
          className="import-card__name"
          aria-label="Name"
          value={draft}
          onChange={(event) => setDraft(event.target.value)}
          onBlur={commit}
          onKeyDown={onKey}
        />
        {badge && kind !== 'events' && <span className="badge badge--info import-card__badge">{badge}</span>}
        {mentions !== null && kind !== 'events' && <span className="import-card__mentions">{`${mentions} mentions`}</span>}
        {entry.accepted && canMerge && <MergePopover kind={kind} index={index} />}
      </header>
      {entry.accepted && <CardBody kind={kind} index={index} entry={entry} />}
    </article>
  );
});
