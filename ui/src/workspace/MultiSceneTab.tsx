// The sidebar's tab of several chosen scenes: their status and characters together.
import { PAGE_TYPES, SCENE_TYPES } from '../model/chapterDocument';
import { EditorIcon } from '../base/EditorIcon';
import type { Scene } from '../model/manuscript';
import { isFrontMatterChapter, isLocked, pageEstimate } from '../model/workspaceData';
import { useWorkspaceStore } from '../model/workspaceStore';
import { setStatusOfScenes, setTypeOfScenes } from '../model/workspaceTree';

export function MultiSceneTab({ ids }: { ids: string[] }) {
  const { books, chapters, scenes } = useWorkspaceStore();
  const chosen = ids.map((id) => scenes.find((s) => s.id === id)).filter((s): s is Scene => Boolean(s));
  if (chosen.length === 0) return null;
  const chapterOf = (scene: Scene) => chapters.find((c) => c.id === scene.chapter_id);
  const firstBook = books.find((b) => b.id === chapterOf(chosen[0])?.book_id);
  const locked = isLocked(firstBook?.status);
  const words = chosen.reduce((sum, s) => sum + s.word_count, 0);
  const allPages = chosen.every((s) => isFrontMatterChapter(chapterOf(s)));
  const types = allPages ? PAGE_TYPES : SCENE_TYPES;
  const shared = chosen.every((s) => s.scene_type === chosen[0].scene_type) ? chosen[0].scene_type : null;
  const setStatus = (status: string) => setStatusOfScenes(ids, chosen, status);
  const setType = (sceneType: string) => setTypeOfScenes(ids, chosen, sceneType);
  return (
    <div className="sidebar__tab-body">
      <header className="sidebar__header">
        <h2 className="sidebar__title">{`${chosen.length} Scenes Selected`}</h2>
      </header>
      <section className="sidebar__section">
        <h3 className="sidebar__heading">Summary</h3>
        <dl className="sidebar__details">
          <div className="sidebar__detail">
            <dt>Selected</dt>
            <dd>{chosen.length}</dd>
          </div>
          <div className="sidebar__detail">
            <dt>Total Words</dt>
            <dd>{words.toLocaleString()}</dd>
          </div>
          <div className="sidebar__detail">
            <dt>Est. Pages</dt>
            <dd>{pageEstimate(words)}</dd>
          </div>
        </dl>
      </section>
      {!locked && (
        <>
          <section className="sidebar__section">
            <h3 className="sidebar__heading">Batch Set Status</h3>
            <div className="sidebar__row">
              <button type="button" className="btn btn--small" onClick={() => setStatus('draft')}>
                Set all draft
              </button>
              <button type="button" className="btn btn--small" onClick={() => setStatus('clean')}>
                Set all clean
              </button>
            </div>
          </section>
          <section className="sidebar__section">
            <h3 className="sidebar__heading">
              {`Batch Set Scene Type${allPages ? ' (Book Pages)' : ''}`}
              {shared === null && <span className="sidebar__muted"> (mixed)</span>}
            </h3>
            <div className="sidebar__types">
              {types.map((type) => (
                <button key={type.value} type="button" className={`sidebar__type${shared === type.value ? ' sidebar__type--active' : ''}`} onClick={() => setType(type.value)}>
                  {type.icon && <EditorIcon name={type.icon} size={13} />}
                  {type.label}
                </button>
              ))}
            </div>
          </section>
        </>
      )}
    </div>
  );
}
