// The outline preview on the board: its bar, and ghost columns of the proposed outline (no dragging, no editing).
import { Icon } from '../base/Icon';
import { columnWidth } from '../model/workspaceData';
import { previewColumns, previewSceneBadge, previewSummary, type OutlinePreview } from '../model/outlinePreview';
import { useWorkspaceStore } from '../model/workspaceStore';
import { acceptOutlinePreview, dismissOutlinePreview } from '../model/workspaceTree';
import { heldProjectId } from '../model/projectActions';

export function OutlinePreviewBar({ preview }: { preview: OutlinePreview }) {
  const error = useWorkspaceStore((s) => s.error);
  return (
    <div className="outline-preview-bar" role="region" aria-label="Outline Preview">
      <Icon name="icon-eye" size={16} />
      <strong className="outline-preview-bar__title">Outline Preview</strong>
      <span className="outline-preview-bar__summary">{previewSummary(preview)}</span>
      {error && (
        <span className="outline-preview-bar__error" role="alert" title={error}>
          {error}
        </span>
      )}
      <span className="outline-preview-bar__spacer" />
      <button type="button" className="btn btn--small" onClick={() => dismissOutlinePreview()}>
        Dismiss
      </button>
      <button
        type="button"
        className="btn btn--small btn--primary"
        onClick={() => {
          const projectId = heldProjectId();
          if (projectId) void acceptOutlinePreview(projectId);
        }}
      >
        Accept Changes
      </button>
    </div>
  );
}

export function PreviewBoard({ preview, zoom }: { preview: OutlinePreview; zoom: number }) {
  const width = columnWidth(zoom);
  return (
    <div className="board-view__columns">
      {previewColumns(preview).map((column) => {
        const { chapter } = column;
        const changed = chapter.change !== 'unchanged';
        let sceneNumber = 0;
        return (
          <section
            key={chapter.id || column.label}
            className={`board-view__column board-view__column--ghost${changed ? ` board-view__column--preview-${chapter.change}` : ''}`}
            style={{ width, minWidth: width }}
          >
            <header className="board-view__column-header">
              <div className="board-view__column-title">
                <span className="board-view__column-label">{column.label}</span>
                <span className="board-view__column-name">{column.name}</span>
                {column.badge && <span className={`preview-badge preview-badge--${chapter.change}`}>{column.badge}</span>}
                <span className="board-view__column-count">{column.count}</span>
              </div>
            </header>
            {!column.frontMatter && chapter.change !== 'removed' && chapter.summary && (
              <div className="board-view__summary">
                <div className="board-view__summary-head">
                  <span className="board-view__summary-label">Chapter Summary</span>
                </div>
                <div className="board-view__summary-text">{chapter.summary}</div>
              </div>
            )}
            <div className="board-view__column-body">
              {chapter.scenes.map((scene, index) => {
                sceneNumber += 1;
                const badge = previewSceneBadge(scene);
                const ghost = scene.change === 'removed' || scene.change === 'moved_out';
                return (
                  <div key={scene.id || `new-${index}`} className={`scene-card scene-card--preview${scene.change !== 'unchanged' ? ` scene-card--preview-${scene.change}` : ''}`}>
                    <div className="scene-card__header">
                      <span className="scene-card__label">{column.frontMatter ? 'Page' : `Scene ${sceneNumber}`}</span>
                      <span className="scene-card__spacer" />
                      {badge && <span className={`preview-badge preview-badge--${scene.change}`}>{badge}</span>}
                    </div>
                    {scene.change === 'updated' && scene.old_synopsis ? (
                      <>
                        <div className="scene-card__synopsis scene-card__synopsis--old">{scene.old_synopsis}</div>
                        <div className="scene-card__synopsis scene-card__synopsis--new">{scene.synopsis || 'No synopsis'}</div>
                      </>
                    ) : (
                      <div className={`scene-card__synopsis${ghost ? ' scene-card__synopsis--ghost' : ''}`}>{scene.synopsis || 'No synopsis'}</div>
                    )}
                    {scene.word_count > 0 && <div className="scene-card__words">{`${scene.word_count.toLocaleString()} words`}</div>}
                  </div>
                );
              })}
            </div>
          </section>
        );
      })}
    </div>
  );
}
