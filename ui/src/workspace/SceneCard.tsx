// One scene on the board: position, type, synopsis edited in place, tags, characters, location and status.
import { useState } from 'react';
import type { Scene } from '../model/manuscript';
import { PAGE_TYPES, typeInfo } from '../model/chapterDocument';
import { EditorIcon } from '../base/EditorIcon';
import { Icon } from '../base/Icon';
import { useStoryBibleStore } from '../model/storyBibleStore';
import { useProjectStore } from '../model/projectStore';
import { InlineText } from './InlineText';
import { initials, jsonList, statusInfo } from '../model/workspaceData';
import { chooseItem, openSceneInEditor, sceneMenu, selectForMenu } from './workspaceActions';
import { setSynopsisStale, updateSceneFields, updateSceneStatus, workspaceError } from '../model/workspaceTree';
import { useWorkspaceUi } from './workspaceUi';

export interface SceneCardProps {
  scene: Scene;
  position: number;
  frontMatter: boolean;
  locked: boolean;
  selected: boolean;
  linked: boolean;
  expanded: boolean;
  dragging?: boolean;
}

const STALE_TEXT = 'The scene has changed since the summary was written. Summary may be out of sync. Consider updating it.';

export function SceneCard({ scene, position, frontMatter, locked, selected, linked, expanded, dragging }: SceneCardProps) {
  const characters = useStoryBibleStore((s) => s.characters);
  const locations = useStoryBibleStore((s) => s.locations);
  const [staleOpen, setStaleOpen] = useState(false);
  const [statusOpen, setStatusOpen] = useState(false);
  const projectId = useProjectStore((s) => s.activeProject?.project_id ?? '');
  const type = typeInfo(scene.scene_type);
  const status = statusInfo(scene.status);
  const tags = jsonList(scene.tags);
  const nameOf = (id: string) => characters.find((c) => c.id === id)?.name ?? '';
  const others = jsonList(scene.character_ids).filter((id) => id !== scene.pov_character_id);
  const circles = [
    ...(scene.pov_character_id ? [{ id: scene.pov_character_id, pov: true }] : []),
    ...others.map((id) => ({ id, pov: false })),
  ];
  const shown = circles.slice(0, 3);
  const rest = circles.slice(3);
  const location = scene.location_id ? locations.find((l) => l.id === scene.location_id) : undefined;

  const classes = ['scene-card'];
  if (frontMatter) classes.push('scene-card--type-front_matter');
  else if (scene.scene_type !== 'none') classes.push(`scene-card--type-${scene.scene_type}`);
  classes.push(`scene-card--status-${scene.status}`);
  if (selected) classes.push('scene-card--selected');
  if (linked) classes.push('scene-card--linked');
  if (expanded) classes.push('scene-card--expanded');
  if (dragging) classes.push('scene-card--dragging');

  const onClick = (event: React.MouseEvent) => {
    chooseItem({ type: 'scene', id: scene.id }, event.shiftKey);
  };

  return (
    <div
      className={classes.join(' ')}
      data-block-id={scene.id}
      onClick={onClick}
      onDoubleClick={() => openSceneInEditor(scene.id)}
      onContextMenu={(event) => {
        event.preventDefault();
        event.stopPropagation();
        selectForMenu({ type: 'scene', id: scene.id });
        useWorkspaceUi.getState().openMenu(event.clientX, event.clientY, sceneMenu(scene, 'board'));
      }}
    >
      <div className="scene-card__header">
        <span className="scene-card__label">{frontMatter ? `P${position}` : `S${position}`}</span>
        {scene.event_id && <Icon name="icon-clock" size={13} />}
        <span className="scene-card__spacer" />
        {!frontMatter && scene.synopsis_stale && (
          <span className="scene-card__stale">
            <button
              type="button"
              className="scene-card__stale-btn"
              title="Summary may be out of sync"
              aria-label="Summary may be out of sync"
              onClick={(event) => {
                event.stopPropagation();
                setStaleOpen((open) => !open);
              }}
            >
              <EditorIcon name="icon-attention" size={14} />
            </button>
            {staleOpen && (
              <span className="scene-card__popover" role="dialog" onClick={(event) => event.stopPropagation()}>
                <span>{STALE_TEXT}</span>
                <button
                  type="button"
                  className="btn btn--small"
                  onClick={() => {
                    setStaleOpen(false);
                    void setSynopsisStale(projectId, scene.id, false);
                  }}
                >
                  Dismiss Warning
                </button>
              </span>
            )}
          </span>
        )}
        {type.icon && (
          <span className="scene-card__type" title={type.label ?? ''}>
            <EditorIcon name={type.icon} size={14} />
          </span>
        )}
      </div>
      {frontMatter ? (
        <div className="scene-card__body">
          <div className="scene-card__page-type">{scene.scene_type === 'none' ? 'Choose a page type in sidebar...' : (PAGE_TYPES.find((t) => t.value === scene.scene_type)?.label ?? type.label)}</div>
          {scene.word_count > 0 && <div className="scene-card__words">{`${scene.word_count.toLocaleString()} words`}</div>}
        </div>
      ) : (
        <InlineText
          className="scene-card__synopsis"
          label="Synopsis"
          value={scene.synopsis}
          placeholder="What happens in this scene?"
          disabled={locked}
          onSave={async (text) => {
            const saved = await updateSceneFields(projectId, scene.id, { synopsis: text });
            return saved ? null : (workspaceError() ?? 'Not saved');
          }}
        />
      )}
      {tags.length > 0 && (
        <div className="scene-card__tags">
          {tags.map((tag) => (
            <span key={tag} className="scene-card__tag">
              {tag}
            </span>
          ))}
        </div>
      )}
      {!frontMatter && (
        <div className="scene-card__footer">
          <span className="scene-card__chars">
            {shown.map((circle) => {
              const name = nameOf(circle.id);
              return (
                <span key={circle.id} className={`scene-card__char-circle${circle.pov ? ' scene-card__char-circle--pov' : ''}`} title={circle.pov ? `${name} (POV)` : name}>
                  {initials(name)}
                </span>
              );
            })}
            {rest.length > 0 && (
              <span className="scene-card__char-more" title={rest.map((circle) => nameOf(circle.id)).join(', ')}>
                {`+${rest.length}`}
              </span>
            )}
          </span>
          {location && (
            <span className="scene-card__location">
              <Icon name="icon-location" size={12} />
              <span className="scene-card__location-name">{location.name}</span>
            </span>
          )}
          <span className="scene-card__status-wrap">
            <button
              type="button"
              className={`scene-card__status scene-card__status--${scene.status}`}
              disabled={locked}
              onClick={(event) => {
                event.stopPropagation();
                setStatusOpen((open) => !open);
              }}
            >
              <Icon name={status.icon} size={12} />
              {status.label}
            </button>
            {statusOpen && (
              <span className="scene-card__popover scene-card__popover--status" onClick={(event) => event.stopPropagation()}>
                <button
                  type="button"
                  className="btn btn--small"
                  onClick={() => {
                    setStatusOpen(false);
                    void updateSceneStatus(projectId, scene.id, scene.status === 'clean' ? 'draft' : 'clean');
                  }}
                >
                  {scene.status === 'clean' ? 'Set Draft' : 'Mark Reviewed'}
                </button>
              </span>
            )}
          </span>
        </div>
      )}
    </div>
  );
}
