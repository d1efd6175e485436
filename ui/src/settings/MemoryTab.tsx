// The Memory tab: the open project's memories, with forms to add, edit and delete them.
import { useCallback, useEffect, useState } from 'react';
import { Icon } from '../base/Icon';
import type { ProjectMemory } from '../model/chatTypes';
import { useProjectStore } from '../model/projectStore';
import { addProjectMemory, deleteProjectMemory, listProjectMemories, updateProjectMemory } from '../ipc/calls';

const MEMORY_LIMIT = 20;
const MEMORY_HINT_FROM = 15;

const MEMORY_CATEGORIES = [
  { value: 'decision', label: 'Decision', role: 'accent' },
  { value: 'definition', label: 'Definition', role: 'success' },
  { value: 'constraint', label: 'Constraint', role: 'warning' },
  { value: 'note', label: 'Note', role: 'muted' },
] as const;

function CategoryBadge({ category }: { category: string }) {
  const known = MEMORY_CATEGORIES.find((c) => c.value === category);
  return <span className={`memory-badge memory-badge--${known?.role ?? 'muted'}`}>{known?.label ?? category}</span>;
}

function CategorySelect({ value, onChange }: { value: string; onChange(value: string): void }) {
  return (
    <select className="field__select memory-form__select" aria-label="Category" value={value} onChange={(event) => onChange(event.target.value)}>
      {MEMORY_CATEGORIES.map((c) => (
        <option key={c.value} value={c.value}>
          {c.label}
        </option>
      ))}
    </select>
  );
}

export function MemoryTab() {
  const projectId = useProjectStore((s) => s.activeProject?.project_id ?? null);
  if (!projectId) {
    return (
      <div className="settings-tab">
        <section className="settings-tab__section">
          <h2 className="settings-tab__title">Project Memory</h2>
          <p className="settings-tab__desc">Open a project to manage its memories.</p>
        </section>
      </div>
    );
  }
  return <ProjectMemories key={projectId} projectId={projectId} />;
}

function ProjectMemories({ projectId }: { projectId: string }) {
  const [memories, setMemories] = useState<ProjectMemory[]>([]);
  const [loading, setLoading] = useState(true);
  const [adding, setAdding] = useState(false);
  const [addCategory, setAddCategory] = useState('decision');
  const [addText, setAddText] = useState('');
  const [editing, setEditing] = useState<{ id: string; category: string; content: string } | null>(null);

  const load = useCallback(async () => {
    try {
      setMemories(await listProjectMemories({ projectId }));
    } catch (error) {
      console.error('Failed to load memories:', error);
    } finally {
      setLoading(false);
    }
  }, [projectId]);

  useEffect(() => {
    void load();
  }, [load]);

  const save = async () => {
    const content = addText.trim();
    if (content === '') return;
    try {
      await addProjectMemory({ projectId, category: addCategory, content, sourceGroupId: null });
      setAddText('');
      setAdding(false);
      void load();
    } catch (error) {
      console.error('Failed to add memory:', error);
    }
  };

  const saveEdit = async () => {
    if (!editing) return;
    const content = editing.content.trim();
    if (content === '') return;
    try {
      await updateProjectMemory({ projectId, id: editing.id, category: editing.category, content });
      setEditing(null);
      void load();
    } catch (error) {
      console.error('Failed to update memory:', error);
    }
  };

  const remove = async (id: string) => {
    try {
      await deleteProjectMemory({ projectId, id });
      void load();
    } catch (error) {
      console.error('Failed to delete memory:', error);
    }
  };

  const count = memories.length;
  return (
    <div className="settings-tab memory-tab">
      <section className="settings-tab__section">
        <h2 className="settings-tab__title">Project Memory</h2>
        <p className="settings-tab__desc">
          Memories are injected into every AI conversation as persistent context. They are automatically extracted from your
          conversations when you express preferences, rules, or directives. You can also add them manually below.
        </p>
        {count >= MEMORY_LIMIT ? (
          <div className="memory-tab__warning" role="alert">
            <Icon name="icon-warning" size={15} />
            <span>Memory limit reached ({count}/20). Auto-extraction is paused. Remove some memories to resume.</span>
          </div>
        ) : (
          count >= MEMORY_HINT_FROM && <p className="memory-tab__hint">{count}/20 memories used. Consider reviewing for outdated entries.</p>
        )}
      </section>
      <section className="settings-tab__section">
        <div className="memory-tab__header">
          <h3 className="memory-tab__count">Memories ({count})</h3>
          <button className="btn btn--small" onClick={() => setAdding((open) => !open)}>
            {adding ? 'Cancel' : '+ Add Memory'}
          </button>
        </div>
        {adding && (
          <div className="memory-form">
            <CategorySelect value={addCategory} onChange={setAddCategory} />
            <textarea
              className="field__input memory-form__text"
              rows={3}
              aria-label="Memory"
              placeholder="What should the AI remember?"
              value={addText}
              onChange={(event) => setAddText(event.target.value)}
            />
            <div className="memory-form__buttons">
              <button className="btn btn--small btn--primary" disabled={addText.trim() === ''} onClick={() => void save()}>
                Save Memory
              </button>
            </div>
          </div>
        )}
        {loading ? (
          <p className="settings-tab__desc">Loading...</p>
        ) : count === 0 ? (
          <p className="memory-tab__empty">
            No memories yet. Memories are automatically extracted from your AI conversations, or you can add them manually above.
          </p>
        ) : (
          <ul className="memory-list">
            {memories.map((memory) =>
              editing?.id === memory.id ? (
                <li key={memory.id} className="memory-list__item memory-form">
                  <CategorySelect value={editing.category} onChange={(category) => setEditing({ ...editing, category })} />
                  <textarea
                    className="field__input memory-form__text"
                    rows={3}
                    aria-label="Memory"
                    value={editing.content}
                    onChange={(event) => setEditing({ ...editing, content: event.target.value })}
                  />
                  <div className="memory-form__buttons">
                    <button className="btn btn--small" onClick={() => setEditing(null)}>
                      Cancel
                    </button>
                    <button className="btn btn--small btn--primary" onClick={() => void saveEdit()}>
                      Save
                    </button>
                  </div>
                </li>
              ) : (
                <li key={memory.id} className="memory-list__item">
                  <div className="memory-list__head">
                    <CategoryBadge category={memory.category} />
                    <div className="memory-list__actions">
                      <button
                        className="btn btn--small"
                        title="Edit"
                        onClick={() => setEditing({ id: memory.id, category: memory.category, content: memory.content })}
                      >
                        Edit
                      </button>
                      <button className="btn btn--small" title="Delete" onClick={() => void remove(memory.id)}>
                        Delete
                      </button>
                    </div>
                  </div>
                  <p className="memory-list__content">{memory.content}</p>
                </li>
              ),
            )}
          </ul>
        )}
      </section>
    </div>
  );
}
