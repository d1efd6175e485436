// The entries of an entity page's list: searching them and grouping them.

export interface EntityEntry {
  id: string;
  name: string;
  badge?: string;
  badgeClass?: string;
  subtitle?: string;
  group?: string;
  /** The name outside the list (header, delete question) when the list shows it otherwise. */
  title?: string;
}

/** The entries of one group of an entity list, under its heading. */
export interface EntryGroup {
  group: string | null;
  entries: EntityEntry[];
}

/** The entries whose name, subtitle or group holds the search text, ignoring case; blank keeps all. */
export function searchEntries(entries: EntityEntry[], search: string): EntityEntry[] {
  const needle = search.trim().toLowerCase();
  if (!needle) return entries;
  return entries.filter((entry) =>
    [entry.name, entry.subtitle ?? '', entry.group ?? ''].some((text) => text.toLowerCase().includes(needle)),
  );
}

/** Groups in the given order, then other values as first met ("other" for none); empty groups left out. */
export function groupEntries(entries: EntityEntry[], order: string[] | undefined): EntryGroup[] {
  if (!order) return [{ group: null, entries }];
  const groups = new Map<string, EntityEntry[]>(order.map((group) => [group, []]));
  for (const entry of entries) {
    const group = entry.group || 'other';
    if (!groups.has(group)) groups.set(group, []);
    groups.get(group)!.push(entry);
  }
  return [...groups].filter(([, members]) => members.length > 0).map(([group, members]) => ({ group, entries: members }));
}

/** "character" from "Characters", "world building" from "World Building". */
export const singularNoun = (title: string) => {
  const lower = title.toLowerCase();
  return lower.endsWith('s') ? lower.slice(0, -1) : lower;
};
