// The pieces of the Editor's context panel: a folding section, a card, a group with its picker, an entity's
// knowledge, and where a scene stands in the story.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import type { KnowledgeEntry } from '../model/bibleTypes';
import { markdownToPlainText, shorten } from '../base/markdownText';
import { registerPendingSave } from '../base/pendingSaves';
import { heldTree } from '../model/workspaceTree';
import { EditorIcon } from '../base/EditorIcon';
import type { Scene } from '../model/manuscript';
import { heldProjectId } from '../model/projectActions';
import { heldEditor } from '../model/editorActions';
import { getKnowledgeForEntity } from '../ipc/calls';

const CTX_SAVE_DELAY_MS = 600;
export type Section = 'book' | 'chapter' | 'synopsis' | 'scene' | 'notes' | 'plotItems';

export function Panel({ id, icon, label, open, toggle, stale, children }: { id: Section; icon: string; label: string; open: boolean; toggle(id: Section): void; stale?: boolean; children: ReactNode }) {
  return (
    <section className={`scene-ctx__panel${open ? ' scene-ctx__panel--open' : ''}`}>
      <button type="button" className="scene-ctx__panel-header" aria-expanded={open} onClick={() => toggle(id)}>
        <EditorIcon name={icon} size={14} />
        <span className="scene-ctx__panel-label">{label}</span>
        {stale && (
          <span className="scene-ctx__stale-badge" title="Synopsis needs updating">
            stale
          </span>
        )}
        <span className="scene-ctx__chevron">›</span>
      </button>
      {open && <div className="scene-ctx__panel-body">{children}</div>}
    </section>
  );
}

/** Saves the last value given after a quiet time; until then it is a pending save of the window, and leaving writes it. */
export function useDebounced(save: (value: string) => Promise<unknown> | void) {
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const waiting = useRef<{ run: () => Promise<unknown> | void; withdraw: () => void } | null>(null);
  const saveNow = async () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    const next = waiting.current;
    if (!next) return;
    waiting.current = null;
    next.withdraw();
    await next.run();
  };
  useEffect(() => () => void saveNow(), []); // eslint-disable-line react-hooks/exhaustive-deps
  return (value: string) => {
    if (timer.current) clearTimeout(timer.current);
    const run = () => save(value);
    if (waiting.current) waiting.current.run = run;
    else waiting.current = { run, withdraw: registerPendingSave({ flush: saveNow }) };
    timer.current = setTimeout(() => void saveNow(), CTX_SAVE_DELAY_MS);
  };
}

export function Card({ image, name, badge, children }: { image?: string; name: string; badge: string; children: ReactNode }) {
  const [open, setOpen] = useState(false);
  return (
    <div className="scene-ctx__card">
      <button type="button" className="scene-ctx__card-head" aria-expanded={open} onClick={() => setOpen(!open)}>
        {image && <img className="scene-ctx__thumb" src={image} alt="" />}
        <span className="scene-ctx__card-name">{name}</span>
        {badge && <span className="scene-ctx__badge">{badge}</span>}
        <span className={`scene-ctx__chevron${open ? ' scene-ctx__chevron--open' : ''}`}>›</span>
      </button>
      {open && <div className="scene-ctx__card-body">{children}</div>}
    </div>
  );
}

export const Text = ({ label, text, limit }: { label?: string; text: string; limit: number }) =>
  text ? (
    <p className="scene-ctx__text">
      {label && <strong>{`${label} `}</strong>}
      {shorten(markdownToPlainText(text), limit)}
    </p>
  ) : null;

export function Knowledge({ type, id, eventFilter }: { type: string; id: string; eventFilter: ((entry: KnowledgeEntry) => boolean) | null }) {
  const [entries, setEntries] = useState<KnowledgeEntry[] | null>(null);
  useEffect(() => {
    const projectId = heldProjectId();
    if (!projectId) return;
    getKnowledgeForEntity({ projectId, entityType: type, entityId: id }).then(setEntries).catch(() => setEntries([]));
  }, [type, id]);
  const shown = (entries ?? []).filter((entry) => !eventFilter || eventFilter(entry));
  if (shown.length === 0) return null;
  return (
    <ul className="scene-ctx__knowledge">
      {shown.map((entry) => (
        <li key={entry.id}>
          {entry.event_name && <span className="scene-ctx__muted">{`${entry.event_name}: `}</span>}
          {shorten(markdownToPlainText(entry.content), 150)}
        </li>
      ))}
    </ul>
  );
}

export function Group({ icon, label, editor, cards, empty, hasValue }: { icon: string; label: string; editor: ReactNode; cards: ReactNode; empty: string; hasValue: boolean }) {
  const [editing, setEditing] = useState(false);
  return (
    <div className="scene-ctx__group">
      <div className="scene-ctx__group-head">
        <EditorIcon name={icon} size={13} />
        <span>{label}</span>
        <button type="button" className="scene-ctx__edit" title={editing ? 'Done' : 'Edit'} aria-label={editing ? 'Done' : 'Edit'} onClick={() => setEditing(!editing)}>
          <EditorIcon name={editing ? 'icon-ok' : 'icon-pen'} size={12} />
        </button>
      </div>
      {editing ? editor : hasValue ? cards : <p className="scene-ctx__muted">{empty}</p>}
    </div>
  );
}

export function storyOrder(): Scene[] {
  const tree = heldTree();
  const { chapters, scenes } = tree.books.length > 0 ? tree : heldEditor();
  const sorted = [...chapters].sort((a, b) => a.sort_order - b.sort_order);
  return sorted.flatMap((chapter) => scenes.filter((s) => s.chapter_id === chapter.id).sort((a, b) => a.sort_order - b.sort_order));
}

export function scenePlace(sceneId: string | null): string {
  const tree = heldTree();
  const state = tree.books.length > 0 ? tree : heldEditor();
  const scene = state.scenes.find((s) => s.id === sceneId);
  if (!scene) return 'Unknown';
  const chapter = state.chapters.find((c) => c.id === scene.chapter_id);
  const position = state.scenes.filter((s) => s.chapter_id === scene.chapter_id).sort((a, b) => a.sort_order - b.sort_order).findIndex((s) => s.id === scene.id) + 1;
  return `${chapter?.name || '?'} · Sc ${position}`;
}
