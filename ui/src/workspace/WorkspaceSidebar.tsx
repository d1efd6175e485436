// The Workspace sidebar: the project overview and a tab that edits the selection.
import { useEffect, useState } from 'react';
import { useTimelineStore } from '../model/timelineStore';
import { heldTimelineSelection } from '../model/timelineActions';
import { Icon } from '../base/Icon';
import { BookTab } from './BookTab';
import { ChapterTab } from './ChapterTab';
import { MultiSceneTab } from './MultiSceneTab';
import { SceneTab } from './SceneTab';
import { TimelineTab } from './TimelineTab';
import { ProjectTab } from './ProjectTab';
import { useWorkspaceStore } from '../model/workspaceStore';
import { heldSelection } from '../model/workspaceTree';
import { heldProjectId } from '../model/projectActions';
import { setSidebarOpen } from '../base/navigation';
import { heldItems, loadItems, storyBibleProjectId } from '../model/storyBible';

function selectionTabName(): string | null {
  const { selection, multiSelect } = heldSelection();
  const timeline = heldTimelineSelection();
  if (timeline) return timeline.type === 'event' ? 'Event' : 'Timeline';
  if (!selection) return null;
  const scenes = multiSelect.filter((item) => item.type === 'scene');
  if (scenes.length > 1) return `${scenes.length} Scenes`;
  if (multiSelect.length > 1) return 'Selection';
  return selection.type === 'book' ? 'Book' : selection.type === 'chapter' ? 'Chapter' : 'Scene';
}

export function WorkspaceSidebar() {
  const selection = useWorkspaceStore((s) => s.selection);
  const multiSelect = useWorkspaceStore((s) => s.multiSelect);
  const timelineSelection = useTimelineStore((s) => s.selection);
  const [tab, setTab] = useState<'project' | 'selection'>('project');
  const name = selectionTabName();
  const key = `${selection?.type}:${selection?.id}:${multiSelect.length}:${timelineSelection?.id ?? ''}`;

  useEffect(() => setTab(name ? 'selection' : 'project'), [key, name]);

  useEffect(() => {
    const projectId = heldProjectId();
    if (!projectId) return;
    if (storyBibleProjectId() !== projectId || heldItems().length === 0) void loadItems(projectId);
  }, []);

  let content = null;
  if (tab === 'project' || !name) content = <ProjectTab />;
  else if (timelineSelection) content = <TimelineTab selection={timelineSelection} />;
  else if (multiSelect.filter((item) => item.type === 'scene').length > 1) content = <MultiSceneTab ids={multiSelect.filter((item) => item.type === 'scene').map((item) => item.id)} />;
  else if (selection?.type === 'book') content = <BookTab key={selection.id} bookId={selection.id} />;
  else if (selection?.type === 'chapter') content = <ChapterTab key={selection.id} chapterId={selection.id} />;
  else if (selection?.type === 'scene') content = <SceneTab key={selection.id} sceneId={selection.id} />;

  return (
    <aside className="sidebar" aria-label="Workspace sidebar">
      <div className="sidebar__tabs">
        <div className="sidebar__tab-list" role="tablist" aria-label="Sidebar">
        <button type="button" role="tab" aria-selected={tab === 'project' || !name} className={`sidebar__tab${tab === 'project' || !name ? ' sidebar__tab--active' : ''}`} onClick={() => setTab('project')}>
          Project
        </button>
        {name && (
          <button type="button" role="tab" aria-selected={tab === 'selection'} className={`sidebar__tab${tab === 'selection' ? ' sidebar__tab--active' : ''}`} onClick={() => setTab('selection')}>
            {name}
          </button>
        )}
        </div>
        <span className="sidebar__tabs-spacer" />
        <button type="button" className="sidebar__collapse" title="Collapse sidebar" aria-label="Collapse sidebar" onClick={() => setSidebarOpen(false)}>
          <Icon name="icon-angle-right" size={16} />
        </button>
      </div>
      <div className="sidebar__content">{content}</div>
    </aside>
  );
}
