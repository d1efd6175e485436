// The Workspace's dialogs: deletions, adding several chapters, moving a scene and merging scenes.
import * as Dialog from '@radix-ui/react-dialog';
import { useEffect, useState, type ReactNode } from 'react';
import { ConfirmDialog } from '../base/ConfirmDialog';
import { chapterCount, chapterName, chaptersOf, isFrontMatterChapter, scenesOf } from '../model/workspaceData';
import { useWorkspaceStore, type MergeOverrides } from '../model/workspaceStore';
import { addChapter, mergeScenes, moveScene } from '../model/workspaceTree';
import { deleteConfirmed } from './workspaceActions';
import { useWorkspaceUi, type WorkspaceDialog } from './workspaceUi';
import { heldProjectId } from '../model/projectActions';
import { getAllCharacters, getAllLocations, getTimelineData } from '../ipc/calls';

const projectId = () => heldProjectId() ?? '';
const close = () => useWorkspaceUi.getState().openDialog(null);

function Modal({ title, children, className = '' }: { title: string; children: ReactNode; className?: string }) {
  return (
    <Dialog.Root open onOpenChange={(open) => !open && close()}>
      <Dialog.Portal>
        <Dialog.Overlay className="modal-overlay" />
        <Dialog.Content className={`modal workspace-dialog ${className}`} aria-describedby={undefined}>
          <Dialog.Title className="modal__title">{title}</Dialog.Title>
          {children}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

function AddChaptersDialog({ bookId }: { bookId: string }) {
  const book = useWorkspaceStore((s) => s.books.find((b) => b.id === bookId));
  const [text, setText] = useState('5');
  const count = chapterCount(text);
  const run = async () => {
    close();
    for (let index = 0; index < count; index += 1) await addChapter(projectId(), bookId);
  };
  return (
    <Modal title="Add Multiple Chapters">
      <p className="workspace-dialog__text">{`Add chapters to ${book?.name ?? ''}`}</p>
      <label className="field">
        <span className="field__label">Number of chapters</span>
        <input
          className="field__input field__input--number"
          type="number"
          min={1}
          max={100}
          value={text}
          autoFocus
          onChange={(event) => setText(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') void run();
          }}
        />
      </label>
      <div className="modal__actions">
        <button type="button" className="btn" onClick={close}>
          Cancel
        </button>
        <button type="button" className="btn btn--primary" onClick={() => void run()}>
          {`Add ${count} Chapters`}
        </button>
      </div>
    </Modal>
  );
}

function MoveDialog({ sceneId }: { sceneId: string }) {
  const { chapters, scenes } = useWorkspaceStore();
  const scene = scenes.find((s) => s.id === sceneId);
  const source = chapters.find((c) => c.id === scene?.chapter_id);
  if (!scene || !source) return null;
  const others = chaptersOf({ chapters }, source.book_id).filter(
    (chapter) => chapter.id !== source.id && isFrontMatterChapter(chapter) === isFrontMatterChapter(source),
  );
  return (
    <Modal title="Move scene to...">
      <ul className="workspace-dialog__choices">
        {others.map((chapter, index) => (
          <li key={chapter.id}>
            <button
              type="button"
              className="workspace-dialog__choice"
              onClick={() => {
                close();
                const end = scenesOf({ scenes }, chapter.id).reduce((high, s) => Math.max(high, s.sort_order + 1), 0);
                void moveScene(projectId(), scene.id, chapter.id, end);
              }}
            >
              {`C${index + 1} ${chapterName(chapter, chaptersOf({ chapters }, source.book_id))}`}
            </button>
          </li>
        ))}
      </ul>
      <div className="modal__actions">
        <button type="button" className="btn" onClick={close}>
          Cancel
        </button>
      </div>
    </Modal>
  );
}

type MergeField = 'pov_character_id' | 'location_id' | 'event_id' | 'scene_type';
const MERGE_FIELDS: Array<{ key: MergeField; label: string }> = [
  { key: 'pov_character_id', label: 'POV Character' },
  { key: 'location_id', label: 'Location' },
  { key: 'event_id', label: 'Timeline Event' },
  { key: 'scene_type', label: 'Scene Type' },
];

function MergeDialog({ sceneIds }: { sceneIds: string[] }) {
  const all = useWorkspaceStore((s) => s.scenes);
  const scenes = sceneIds.map((id) => all.find((s) => s.id === id)).filter((s): s is NonNullable<typeof s> => Boolean(s)).sort((a, b) => a.sort_order - b.sort_order);
  const [names, setNames] = useState<Map<string, string>>(new Map());
  const [chosen, setChosen] = useState<Partial<Record<MergeField, string | null>>>({});

  useEffect(() => {
    const id = projectId();
    void Promise.allSettled([getAllCharacters({ projectId: id }), getAllLocations({ projectId: id }), getTimelineData({ projectId: id })]).then(([characters, locations, timeline]) => {
      const map = new Map<string, string>();
      if (characters.status === 'fulfilled') for (const c of characters.value) map.set(c.id, c.name);
      if (locations.status === 'fulfilled') for (const l of locations.value) map.set(l.id, l.name);
      if (timeline.status === 'fulfilled') for (const e of timeline.value.events) map.set(e.id, e.name);
      setNames(map);
    });
  }, []);

  const choices = MERGE_FIELDS.map(({ key, label }) => {
    const values: Array<{ value: string; scene: number }> = [];
    scenes.forEach((scene, index) => {
      const value = scene[key];
      if (!value || (key === 'scene_type' && value === 'none')) return;
      if (!values.some((entry) => entry.value === value)) values.push({ value, scene: index + 1 });
    });
    return { key, label, values };
  }).filter((field) => field.values.length > 1);

  const optionLabel = (key: MergeField, value: string, scene: number) => {
    const name = key === 'scene_type' ? value.charAt(0).toUpperCase() + value.slice(1) : (names.get(value) ?? value);
    return `${name} (Scene ${scene})`;
  };

  const merge = () => {
    const overrides: MergeOverrides = {};
    for (const field of choices) {
      const value = field.key in chosen ? chosen[field.key] : field.values[0].value;
      if (field.key === 'scene_type') overrides.scene_type = value ?? 'none';
      else overrides[field.key] = value ?? null;
    }
    close();
    void mergeScenes(projectId(), scenes.map((s) => s.id), overrides);
  };

  return (
    <Modal title={`Merge ${scenes.length} Scenes`}>
      <p className="workspace-dialog__text">
        {choices.length === 0
          ? 'Manuscripts will be combined in order. Synopses will be concatenated. Characters, items, and tags will be merged.'
          : 'Some fields have different values across the selected scenes. Choose which value to keep for each:'}
      </p>
      {choices.map((field) => (
        <label key={field.key} className="field">
          <span className="field__label">{field.label}</span>
          <select
            className="field__input"
            value={(field.key in chosen ? chosen[field.key] : field.values[0].value) ?? ''}
            onChange={(event) => setChosen({ ...chosen, [field.key]: event.target.value || null })}
          >
            {field.values.map((entry) => (
              <option key={entry.value} value={entry.value}>
                {optionLabel(field.key, entry.value, entry.scene)}
              </option>
            ))}
            <option value="">None</option>
          </select>
        </label>
      ))}
      <div className="modal__actions">
        <button type="button" className="btn" onClick={close}>
          Cancel
        </button>
        <button type="button" className="btn btn--primary" autoFocus onClick={merge}>
          Merge
        </button>
      </div>
    </Modal>
  );
}

function DeleteDialog({ dialog }: { dialog: Extract<WorkspaceDialog, { kind: 'delete' | 'bulkDeleteChapters' | 'bulkDeleteScenes' }> }) {
  let title: string;
  let message: string;
  if (dialog.kind === 'delete') {
    title = `Delete ${dialog.itemType}?`;
    message = `Are you sure you want to delete ${dialog.name}? This action cannot be undone.`;
  } else if (dialog.kind === 'bulkDeleteChapters') {
    const label = `${dialog.ids.length} chapters`;
    title = `Delete ${label}?`;
    message = `Are you sure you want to delete ${label}? This action cannot be undone.`;
  } else {
    title = `Delete ${dialog.ids.length} scenes?`;
    message = `Are you sure you want to delete ${dialog.ids.length} selected scenes? This action cannot be undone.`;
  }
  const confirm = () => {
    close();
    void deleteConfirmed(dialog);
  };
  return <ConfirmDialog open title={title} message={message} onCancel={close} onConfirm={confirm} />;
}

export function WorkspaceDialogs() {
  const dialog = useWorkspaceUi((s) => s.dialog);
  if (!dialog) return null;
  switch (dialog.kind) {
    case 'addChapters':
      return <AddChaptersDialog bookId={dialog.bookId} />;
    case 'move':
      return <MoveDialog sceneId={dialog.sceneId} />;
    case 'merge':
      return <MergeDialog sceneIds={dialog.sceneIds} />;
    default:
      return <DeleteDialog dialog={dialog} />;
  }
}
