// The sidebar's tab of a scene: its fields, status, synopsis, characters, locations and items.
import { useEffect } from 'react';
import { storeOrShow } from '../base/failureNotices';
import { MultiSelect } from '../base/MultiSelect';
import { updateItem } from '../model/storyBibleApi';
import { loadMissingLists, useStoryBibleStore } from '../model/storyBibleStore';
import { TagInput } from '../base/TagInput';
import { useTimelineStore } from '../model/timelineStore';
import { PAGE_TYPES, SCENE_TYPES } from '../model/chapterDocument';
import { EditorIcon } from '../base/EditorIcon';
import { WriteWithAiButton } from './SummaryControls';
import { writeSceneSummaryWithAi } from '../model/summaries';
import { isFrontMatterChapter, isLocked, jsonList, pageEstimate, statusInfo } from '../model/workspaceData';
import { openSceneInEditor } from './workspaceActions';
import { sceneFields } from '../model/workspaceApi';
import { useWorkspaceStore } from '../model/workspaceStore';
import { setSynopsisStale, updateSceneFields, updateSceneStatus } from '../model/workspaceTree';
import { projectId, Field, Details, Header, SaveError, useForm } from './SidebarForm';
import { heldItems, loadItems } from '../model/storyBible';

type SceneForm = ReturnType<typeof sceneFields>;

/** Items newly added to a scene that need resolving and have no introducing scene are introduced there. */
export async function introduceItems(sceneId: string, before: string[], after: string[]) {
  const items = heldItems();
  const added = after.filter((id) => !before.includes(id));
  let changed = false;
  for (const id of added) {
    const item = items.find((candidate) => candidate.id === id);
    if (item && item.requires_resolution && !item.introduced_in_scene_id) {
      const project = projectId();
      const marked = { ...item, introduced_in_scene_id: sceneId };
      await storeOrShow(`"${item.name}" as introduced in this scene`, () => updateItem(project, marked));
      changed = true;
    }
  }
  if (changed) await loadItems(projectId());
}

export function SceneTab({ sceneId }: { sceneId: string }) {
  const { books, chapters, scenes } = useWorkspaceStore();
  const characters = useStoryBibleStore((s) => s.characters);
  const locations = useStoryBibleStore((s) => s.locations);
  const items = useStoryBibleStore((s) => s.items);
  const events = useTimelineStore((s) => s.events);
  const scene = scenes.find((s) => s.id === sceneId) ?? null;
  const { form, dirty, error, change, saved, flushWith } = useForm<SceneForm>(scene ? sceneFields(scene) : null);
  useEffect(() => {
    const id = projectId();
    if (id) loadMissingLists(id);
  }, []);
  if (!scene || !form) return null;
  const chapter = chapters.find((c) => c.id === scene.chapter_id);
  const locked = isLocked(books.find((b) => b.id === chapter?.book_id)?.status);
  const frontMatter = isFrontMatterChapter(chapter);
  const status = statusInfo(scene.status);
  const types = frontMatter ? PAGE_TYPES : SCENE_TYPES;
  const save = async () => {
    const before = jsonList(scene.item_ids);
    const ok = await updateSceneFields(projectId(), scene.id, form);
    saved(ok);
    if (ok) await introduceItems(scene.id, before, jsonList(form.item_ids));
    return ok;
  };
  flushWith(save);
  const single = (value: string | null, options: Array<{ id: string; name: string }>, onChange: (next: string | null) => void) => (
    <select className="field__input" value={value ?? ''} disabled={locked} onChange={(event) => onChange(event.target.value || null)}>
      <option value="">None</option>
      {options.map((option) => (
        <option key={option.id} value={option.id}>
          {option.name}
        </option>
      ))}
    </select>
  );
  return (
    <div className="sidebar__tab-body">
      <Header icon={types.find((t) => t.value === scene.scene_type)?.icon ?? 'icon-clapper'} title="Scene" locked={locked} dirty={dirty} onSave={() => void save()} />
      <SaveError text={error} />
      <Details
        rows={[
          ['Words', scene.word_count.toLocaleString()],
          ['Est. Pages', pageEstimate(scene.word_count)],
          [
            'Status',
            <button
              key="status"
              type="button"
              className={`sidebar__status-badge sidebar__status-badge--${scene.status}`}
              disabled={locked}
              title={locked ? 'Book is locked' : `${status.label} — click to ${scene.status === 'clean' ? 'set to Draft' : 'mark Reviewed'}`}
              onClick={() => void updateSceneStatus(projectId(), scene.id, scene.status === 'clean' ? 'draft' : 'clean')}
            >
              {status.label}
            </button>,
          ],
        ]}
      />
      <section className="sidebar__section">
        <h3 className="sidebar__heading">{frontMatter ? 'Page Type' : 'Scene Type'}</h3>
        <div className="sidebar__types">
          {types.map((type) => (
            <button
              key={type.value}
              type="button"
              disabled={locked}
              className={`sidebar__type${form.scene_type === type.value ? ' sidebar__type--active' : ''}`}
              onClick={() => change({ scene_type: type.value })}
            >
              {type.icon && <EditorIcon name={type.icon} size={13} />}
              {type.label}
            </button>
          ))}
        </div>
      </section>
      {!frontMatter && (
        <section className="sidebar__section sidebar__form">
          <Field label="Summary">
            {locked ? (
              <p className="sidebar__muted">Book is locked</p>
            ) : (
              <textarea className="field__input" rows={6} placeholder="What happens in this scene..." value={form.synopsis} onChange={(event) => change({ synopsis: event.target.value })} />
            )}
          </Field>
          {!locked && scene.word_count > 0 && (
            <WriteWithAiButton
              write={() => writeSceneSummaryWithAi(projectId(), scene.id)}
              onWritten={(text) => {
                change({ synopsis: text });
                saved(true);
              }}
            />
          )}
          {scene.synopsis_stale && (
            <p className="sidebar__notice">
              Prose edited. Is summary up to date?
              <button type="button" className="btn btn--small" title="Dismiss" onClick={() => void setSynopsisStale(projectId(), scene.id, false)}>
                Dismiss
              </button>
            </p>
          )}
          <Field label="Tags">
            <TagInput value={jsonList(form.tags)} disabled={locked} placeholder="Add tag..." onChange={(next) => change({ tags: JSON.stringify(next) })} />
          </Field>
          <h3 className="sidebar__heading">Assignments</h3>
          <Field label="POV Character">{single(form.pov_character_id, characters, (next) => change({ pov_character_id: next }))}</Field>
          <Field label="Location">{single(form.location_id, locations, (next) => change({ location_id: next }))}</Field>
          <h3 className="sidebar__heading">Timeline Event</h3>
          <Field label="Event">{single(form.event_id, events, (next) => change({ event_id: next }))}</Field>
          {form.event_id && (
            <Field label="Position">
              <select className="field__input" value={form.event_position || 'during'} disabled={locked} onChange={(event) => change({ event_position: event.target.value })}>
                <option value="before">Before</option>
                <option value="during">During</option>
                <option value="after">After</option>
              </select>
            </Field>
          )}
          <div className="field sidebar__field">
            <span className="field__label">Characters in Scene</span>
            <MultiSelect
              options={characters.map((c) => ({ value: c.id, label: c.name }))}
              value={jsonList(form.character_ids)}
              disabled={locked}
              placeholder="Search characters..."
              onChange={(next) => change({ character_ids: JSON.stringify(next) })}
            />
          </div>
          <div className="field sidebar__field">
            <span className="field__label">Items in Scene</span>
            <MultiSelect
              options={items.map((i) => ({ value: i.id, label: i.name }))}
              value={jsonList(form.item_ids)}
              disabled={locked}
              placeholder="Search items..."
              onChange={(next) => change({ item_ids: JSON.stringify(next) })}
            />
          </div>
        </section>
      )}
      <footer className="sidebar__footer">
        <button type="button" className="btn btn--primary" onClick={() => openSceneInEditor(scene.id)}>
          Open in Editor
        </button>
      </footer>
    </div>
  );
}
