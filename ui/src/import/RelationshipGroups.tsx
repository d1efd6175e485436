// The review's relationships, grouped by their first character, largest group first, each opened on demand.
import { ChevronDown, ChevronRight } from 'lucide-react';
import { useState } from 'react';
import { AcceptSwitch } from './AcceptSwitch';
import { useImportStore, type ReviewRelationship } from './importStore';

export interface RelationshipGroup {
  name: string;
  entries: ReviewRelationship[];
}

/** Groups by `character_a` in order of first appearance, then by size, largest first (a stable sort). */
export function relationshipGroups(relationships: ReviewRelationship[]): RelationshipGroup[] {
  const groups: RelationshipGroup[] = [];
  const byName = new Map<string, RelationshipGroup>();
  for (const relationship of relationships) {
    let group = byName.get(relationship.character_a);
    if (!group) {
      group = { name: relationship.character_a, entries: [] };
      byName.set(relationship.character_a, group);
      groups.push(group);
    }
    group.entries.push(relationship);
  }
  return groups.sort((a, b) => b.entries.length - a.entries.length);
}

export function RelationshipGroups() {
  const relationships = useImportStore((s) => s.relationships);
  const [open, setOpen] = useState<Set<string>>(() => new Set());
  if (relationships.length === 0) return <p className="import-review__empty">No relationships found</p>;
  const flip = (name: string) => {
    const next = new Set(open);
    if (next.has(name)) next.delete(name);
    else next.add(name);
    setOpen(next);
  };
  return (
    <ul className="import-groups">
      {relationshipGroups(relationships).map((group) => {
        const expanded = open.has(group.name);
        const accepted = group.entries.filter((entry) => entry.accepted).length;
        return (
          <li key={group.name} className="import-group">
            <button className="import-group__header" aria-expanded={expanded} onClick={() => flip(group.name)}>
              {expanded ? <ChevronDown size={14} aria-hidden="true" /> : <ChevronRight size={14} aria-hidden="true" />}
              <span className="import-group__name">{group.name}</span>
              <span className="import-group__count">{`${accepted}/${group.entries.length}`}</span>
            </button>
            {expanded && (
              <ul className="import-group__rows">
                {group.entries.map((entry, at) => (
                  <li key={at} className={`import-relation${entry.accepted ? '' : ' import-relation--rejected'}`}>
                    <AcceptSwitch
                      checked={entry.accepted}
                      label={`Accept ${entry.character_a} and ${entry.character_b}`}
                      onChange={() => useImportStore.getState().toggleRelationshipPair(entry.character_a, entry.character_b)}
                    />
                    <span className="import-relation__name">{entry.character_b}</span>
                    <span className="badge badge--info">{entry.label || entry.relationship_type}</span>
                  </li>
                ))}
              </ul>
            )}
          </li>
        );
      })}
    </ul>
  );
}
