// The read-only sheet of one story-bible entity in a reference window, read again whenever the window gains the focus.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { referenceWindowTitle } from '../base/crossWindow';
import { markdownToPlainText } from '../base/markdownText';
import { errorMessage, fileUrl } from '../ipc';
import { windows } from '../ipc/window';
import { isEntityImagePath } from './entityModel';
import type { Character, Item, KnowledgeEntry, Location, TimelineEvent, WorldEntry } from '../model/bibleTypes';
import './reference.css';
import {
  getAllCharacters,
  getAllItems,
  getAllLocations,
  getAllWorldEntries,
  getKnowledgeForEntity,
  getProjectBaseDir,
  getTimelineData,
  CHARACTER_FIELDS,
  LOCATION_FIELDS,
  type RecordField,
} from '../ipc/calls';

type Sheet =
  | { type: 'character'; record: Character }
  | { type: 'location'; record: Location }
  | { type: 'item'; record: Item }
  | { type: 'world_entry'; record: WorldEntry }
  | { type: 'event'; record: TimelineEvent; timelineName: string };

async function findSheet(projectId: string, entityType: string, entityId: string): Promise<Sheet | null> {
  const byId = <T extends { id: string }>(list: T[]) => list.find((record) => record.id === entityId);
  switch (entityType) {
    case 'character': {
      const record = byId(await getAllCharacters({ projectId }));
      return record ? { type: 'character', record } : null;
    }
    case 'location': {
      const record = byId(await getAllLocations({ projectId }));
      return record ? { type: 'location', record } : null;
    }
    case 'item': {
      const record = byId(await getAllItems({ projectId }));
      return record ? { type: 'item', record } : null;
    }
    case 'world_entry': {
      const record = byId(await getAllWorldEntries({ projectId }));
      return record ? { type: 'world_entry', record } : null;
    }
    case 'event': {
      const data = await getTimelineData({ projectId });
      const record = byId(data.events);
      if (!record) return null;
      return { type: 'event', record, timelineName: data.timelines.find((timeline) => timeline.id === record.timeline_id)?.name ?? '' };
    }
    default:
      return null;
  }
}

/** The aliases line: a JSON array joined with ", ", any other text as it is; nothing for "" and "[]". */
function aliasesLine(aliases: string): string {
  if (!aliases || aliases === '[]') return '';
  try {
    const value: unknown = JSON.parse(aliases);
    if (Array.isArray(value)) return value.map(String).join(', ');
  } catch {
    // Shown as written.
  }
  return aliases;
}

const Field = ({ label, value }: { label?: string; value: string }) => {
  if (!value) return null;
  return (
    <div className="ref-field">
      {label && <div className="ref-field__label">{label}</div>}
      <div className="ref-field__value">{markdownToPlainText(value)}</div>
    </div>
  );
};

const Section = ({ title, children }: { title: string; children: ReactNode }) => (
  <section className="ref-section">
    <h2 className="ref-section__title">{title}</h2>
    {children}
  </section>
);

/**
 * A record's fields under the sheet sections their rows name, sections in the order of their first field. A field
 * labelled as its section stands unlabelled, and a section of such fields only is left out while they are empty.
 */
function RecordSheet<T>({ fields, record }: { fields: RecordField<T>[]; record: T }) {
  const sections = new Map<string, RecordField<T>[]>();
  for (const field of fields) if (field.sheet) sections.set(field.sheet, [...(sections.get(field.sheet) ?? []), field]);
  const text = (field: RecordField<T>) => String(record[field.key] ?? '');
  return [...sections].map(([title, shown]) =>
    shown.every((field) => field.label === title && !text(field)) ? null : (
      <Section key={title} title={title}>
        {shown.map((field) => (
          <Field key={field.key} label={field.label === title ? undefined : field.label} value={text(field)} />
        ))}
      </Section>
    ),
  );
}

export function ReferenceView({ projectId, entityType, entityId }: { projectId: string; entityType: string; entityId: string }) {
  const [sheet, setSheet] = useState<Sheet | null>(null);
  const [knowledge, setKnowledge] = useState<KnowledgeEntry[]>([]);
  const [baseDir, setBaseDir] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const baseDirAsked = useRef(false);

  useEffect(() => {
    let live = true;
    const load = async () => {
      if (!projectId || !entityType || !entityId) {
        setError('Missing parameters');
        return;
      }
      try {
        if (!baseDirAsked.current) {
          setBaseDir(await getProjectBaseDir({ projectId }));
          baseDirAsked.current = true;
        }
        const found = await findSheet(projectId, entityType, entityId);
        if (!live) return;
        if (!found) {
          setError('Entity not found');
          return;
        }
        const entries = found.type === 'character' || found.type === 'location' || found.type === 'item'
          ? await getKnowledgeForEntity({ projectId, entityType: found.type, entityId })
          : [];
        if (!live) return;
        setSheet(found);
        setKnowledge(entries);
        setError(null);
      } catch (failure) {
        if (live) setError(errorMessage(failure));
      }
    };
    void load();
    const stop = windows().onWindowFocus(() => void load());
    return () => {
      live = false;
      stop();
    };
  }, [projectId, entityType, entityId]);

  useEffect(() => {
    if (sheet) document.title = referenceWindowTitle(sheet.record.name, entityType);
  }, [sheet, entityType]);

  if (error) {
    return (
      <main className="ref-view">
        <p className="ref-view__error" role="alert">
          {error}
        </p>
      </main>
    );
  }
  if (!sheet) {
    return (
      <main className="ref-view">
        <p className="ref-view__loading">Loading...</p>
      </main>
    );
  }

  const image =
    sheet.type !== 'event' && baseDir && isEntityImagePath(sheet.record.featured_image, sheet.record.id) ? fileUrl(`${baseDir}/${sheet.record.featured_image}`) : null;
  const badge =
    sheet.type === 'character'
      ? sheet.record.role
      : sheet.type === 'location'
        ? sheet.record.location_type
        : sheet.type === 'item'
          ? sheet.record.item_type
          : sheet.type === 'world_entry'
            ? sheet.record.category
            : sheet.record.is_shared
              ? 'Shared'
              : '';

  return (
    <main className={`ref-view ref-view--${sheet.type}`}>
      {image && <img className={sheet.type === 'world_entry' ? 'ref-view__hero' : 'ref-view__image'} src={image} alt={sheet.record.name} />}
      <header className="ref-view__header">
        <h1 className="ref-view__name">{sheet.record.name}</h1>
        {badge && <span className="category-badge ref-view__badge">{badge}</span>}
      </header>
      {sheet.type === 'character' && (
        <>
          {aliasesLine(sheet.record.aliases) && <p className="ref-view__aka">{`aka ${aliasesLine(sheet.record.aliases)}`}</p>}
          <RecordSheet fields={CHARACTER_FIELDS} record={sheet.record} />
        </>
      )}
      {sheet.type === 'location' && <RecordSheet fields={LOCATION_FIELDS} record={sheet.record} />}
      {sheet.type === 'item' && (
        <Section title="Details">
          <Field label="Description" value={sheet.record.description} />
          <Field label="Created" value={sheet.record.created_date} />
          <Field label="Provenance" value={sheet.record.provenance} />
          <Field label="Significance" value={sheet.record.significance} />
        </Section>
      )}
      {sheet.type === 'world_entry' &&
        (sheet.record.content ? <Field value={sheet.record.content} /> : <p className="ref-view__hint">No content added yet. Edit this entry from World Building.</p>)}
      {sheet.type === 'event' && (
        <>
          {sheet.timelineName && <p className="ref-view__aka">{`Timeline: ${sheet.timelineName}`}</p>}
          <Section title="Description">
            {sheet.record.description ? (
              <Field value={sheet.record.description} />
            ) : (
              <p className="ref-view__hint">No description added yet. Edit this event from the workspace sidebar.</p>
            )}
          </Section>
        </>
      )}
      {knowledge.length > 0 && (
        <Section title="Timeline Knowledge">
          {knowledge.map((entry) => (
            <div key={entry.id} className="ref-knowledge">
              <div className="ref-knowledge__event">
                {entry.timeline_name ? `${entry.timeline_name} › ` : ''}
                {entry.event_name ?? 'Unknown event'}
              </div>
              <div className="ref-field__value">{markdownToPlainText(entry.content)}</div>
            </div>
          ))}
        </Section>
      )}
    </main>
  );
}
