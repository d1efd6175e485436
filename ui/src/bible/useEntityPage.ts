// The state every entity page shares: the remembered selection, the form copy, the dirty mark and saving.
import { useEffect, useRef, useState } from 'react';
import { textStorage } from '../base/storage';
import { useProjectStore } from '../model/projectStore';
import { usePendingSave } from '../base/pendingSaves';
import { storyBibleError } from '../model/storyBible';
import { getProjectBaseDir } from '../ipc/calls';

export interface EntityPageOptions<T extends { id: string }> {
  storageKey: string;
  list: T[];
  load(projectId: string): Promise<void>;
  update(projectId: string, id: string, form: Omit<T, 'id'>): Promise<boolean>;
  /** Runs after a stored update; answers the failure's text, or null when all went well. */
  afterUpdate?(projectId: string, form: T): Promise<string | null>;
}

export function useEntityPage<T extends { id: string }>(options: EntityPageOptions<T>) {
  const projectId = useProjectStore((s) => s.activeProject?.project_id ?? null);
  const { list, storageKey } = options;
  const [selectedId, setSelectedId] = useState<string | null>(() => textStorage().getItem(storageKey));
  const [form, setForm] = useState<T | null>(null);
  const [dirty, setDirty] = useState(false);
  /** The id of the entry whose name field takes the focus: each new entry's, so every add focuses it. */
  const [focusName, setFocusName] = useState<string | null>(null);
  const [baseDir, setBaseDir] = useState('');
  const [loaded, setLoaded] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const [justAddedId, setJustAddedId] = useState<string | null>(null);
  const optionsRef = useRef(options);
  optionsRef.current = options;

  useEffect(() => {
    if (!projectId) return;
    setLoaded(false);
    void optionsRef.current.load(projectId).then(() => setLoaded(true));
    getProjectBaseDir({ projectId }).then(setBaseDir, () => setBaseDir(''));
  }, [projectId]);

  // The remembered entry comes back once the list is there; one that is gone is dropped (its key stays).
  useEffect(() => {
    if (!loaded || form) return;
    const entity = list.find((candidate) => candidate.id === selectedId);
    if (entity) setForm({ ...entity });
    else setSelectedId(null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [loaded]);

  // Stored values and changes made elsewhere (a new image path) show while the form holds no edits.
  useEffect(() => {
    if (dirty || !selectedId) return;
    const entity = list.find((candidate) => candidate.id === selectedId);
    if (entity) setForm({ ...entity });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [list]);

  const select = (id: string | null) => {
    const entity = list.find((candidate) => candidate.id === id) ?? null;
    setSelectedId(entity ? entity.id : null);
    setForm(entity ? { ...entity } : null);
    setDirty(false);
    setFocusName(null);
    setSaveError(null);
    setJustAddedId(null);
    if (entity) textStorage().setItem(storageKey, entity.id);
  };

  const change = (fields: Partial<T>) => {
    setForm((current) => (current ? { ...current, ...fields } : current));
    setDirty(true);
  };

  /** Puts a value into the form that is already stored, such as a new image path. */
  const setStored = (fields: Partial<T>) => setForm((current) => (current ? { ...current, ...fields } : current));

  const save = async (): Promise<boolean> => {
    if (!projectId || !form) return false;
    const { id, ...fields } = form;
    if (!(await optionsRef.current.update(projectId, id, fields))) {
      setSaveError(storyBibleError() ?? 'Save failed');
      return false;
    }
    const after = optionsRef.current.afterUpdate ? await optionsRef.current.afterUpdate(projectId, form) : null;
    if (after !== null) {
      setSaveError(after);
      return false;
    }
    setSaveError(null);
    setDirty(false);
    return true;
  };

  // Unsaved edits are written before the window closes or the page goes away.
  usePendingSave(dirty, async () => {
    if (!(await save())) throw storyBibleError() ?? 'Save failed';
  });

  const discard = () => {
    const entity = list.find((candidate) => candidate.id === selectedId);
    setForm(entity ? { ...entity } : null);
    setDirty(false);
    setSaveError(null);
  };

  const added = (record: T | null) => {
    if (!record) return;
    setSelectedId(record.id);
    setForm({ ...record });
    setDirty(false);
    setSaveError(null);
    setFocusName(record.id);
    setJustAddedId(record.id);
  };

  const deleted = (id: string) => {
    if (id !== selectedId) return;
    setSelectedId(null);
    setForm(null);
    setDirty(false);
    setSaveError(null);
  };

  const selected = selectedId !== null && list.some((candidate) => candidate.id === selectedId) ? selectedId : null;
  return {
    projectId,
    baseDir,
    selectedId: selected,
    form: selected ? form : null,
    dirty,
    focusName,
    saveError,
    justAddedId,
    select,
    change,
    setStored,
    save,
    discard,
    added,
    deleted,
  };
}
