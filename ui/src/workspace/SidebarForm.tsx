// The pieces of the sidebar's forms: a labelled field, the details list, the header with Save, the
// save error and the form state over a stored record.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { EditorIcon } from '../base/EditorIcon';
import { Icon } from '../base/Icon';
import { usePendingSave } from '../base/pendingSaves';
import { workspaceError } from '../model/workspaceTree';
import { heldProjectId } from '../model/projectActions';

export const projectId = () => heldProjectId() ?? '';

export function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="field sidebar__field">
      <span className="field__label">{label}</span>
      {children}
    </label>
  );
}

export function Details({ rows }: { rows: Array<[string, ReactNode]> }) {
  return (
    <section className="sidebar__section">
      <h3 className="sidebar__heading">Details</h3>
      <dl className="sidebar__details">
        {rows.map(([label, value]) => (
          <div key={label} className="sidebar__detail">
            <dt>{label}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
    </section>
  );
}

export function Header({ icon, title, locked, dirty, onSave }: { icon: string; title: string; locked: boolean; dirty: boolean; onSave(): void }) {
  return (
    <header className="sidebar__header">
      <EditorIcon name={icon} size={16} />
      <h2 className="sidebar__title">{title}</h2>
      {locked && (
        <span className="sidebar__lock" title="Book is locked">
          <Icon name="icon-lock" size={13} />
        </span>
      )}
      <span className="sidebar__spacer" />
      {dirty && !locked && (
        <button type="button" className="btn btn--small btn--primary" onClick={onSave}>
          Save
        </button>
      )}
    </header>
  );
}

export const SaveError = ({ text }: { text: string | null }) =>
  text ? (
    <p className="sidebar__error" role="alert" title={text}>
      {`Not saved: ${text}`}
    </p>
  ) : null;

/** A form over a stored record: takes the record's values again when they change, unless it holds changes. */
export function useForm<T>(stored: T | null) {
  const [form, setForm] = useState<T | null>(stored);
  const [dirty, setDirty] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const storedKey = JSON.stringify(stored);
  useEffect(() => {
    if (!dirty) setForm(stored);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [storedKey]);
  const change = (fields: Partial<T>) => {
    setForm((current) => (current ? { ...current, ...fields } : current));
    setDirty(true);
  };
  const saved = (ok: boolean) => {
    if (ok) {
      setDirty(false);
      setError(null);
    } else setError(workspaceError() ?? 'Not saved');
    return ok;
  };
  // The tab's own save runs when the window closes or the page goes away with the form unsaved.
  const flush = useRef<(() => Promise<boolean>) | null>(null);
  usePendingSave(dirty, async () => {
    if (flush.current && !(await flush.current())) throw workspaceError() ?? 'Not saved';
  });
  const flushWith = (save: () => Promise<boolean>) => {
    flush.current = save;
  };
  return { form, dirty, error, change, saved, flushWith };
}
