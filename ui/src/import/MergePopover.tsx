// "Merge into…": the other entries of the same kind by name, narrowed by a search; choosing one merges.
import * as Popover from '@radix-ui/react-popover';
import { useMemo, useState } from 'react';
import { useImportStore, type EntityKind } from './importStore';

const collator = new Intl.Collator(undefined, { sensitivity: 'base' });

/** The other entries' names with their positions, sorted at base strength and narrowed by `search`. */
export function mergeChoices(names: string[], self: number, search: string): { name: string; index: number }[] {
  const needle = search.toLowerCase();
  return names
    .map((name, index) => ({ name, index }))
    .filter((entry) => entry.index !== self && (needle === '' || entry.name.toLowerCase().includes(needle)))
    .sort((a, b) => collator.compare(a.name, b.name));
}

export function MergePopover({ kind, index }: { kind: EntityKind; index: number }) {
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState('');
  const entries = useImportStore((s) => (open ? s[kind] : null));
  const choices = useMemo(
    () => (entries ? mergeChoices((entries as { name: string }[]).map((entry) => entry.name), index, search) : []),
    [entries, index, search],
  );

  const change = (next: boolean) => {
    setOpen(next);
    if (!next) setSearch('');
  };
  const choose = (target: number) => {
    change(false);
    useImportStore.getState().mergeInto(kind, index, target);
  };

  return (
    <Popover.Root open={open} onOpenChange={change}>
      <Popover.Trigger asChild>
        <button type="button" className="btn btn--small import-card__merge">
          Merge into…
        </button>
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Content className="import-merge" align="end" sideOffset={4} collisionPadding={8}>
          <input
            className="field__input import-merge__search"
            placeholder="Search…"
            aria-label="Search entries"
            autoFocus
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
          <ul className="import-merge__list">
            {choices.length === 0 ? (
              <li className="import-merge__empty">No matches</li>
            ) : (
              choices.map((choice) => (
                <li key={choice.index}>
                  <button type="button" className="import-merge__choice" onClick={() => choose(choice.index)}>
                    {choice.name}
                  </button>
                </li>
              ))
            )}
          </ul>
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}
