// The chat panel at the right of the project pages: conversations, messages, the running turn and the message box.
import { Bug, Menu, PanelRightClose, PanelRightOpen, Plus } from 'lucide-react';
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { registerCommand } from '../base/commands';
import { heldChatPanelWidth, setChatPanelOpen, setChatPanelWidth, useLayoutStore } from '../base/layoutStore';
import { useChatStore } from './chatStore';
import { ContextIndicator } from './ContextIndicator';
import { ConversationList } from './ConversationList';
import { DebugReport, useDebugReport } from './DebugReport';
import { MemoryNotice } from './MemoryNotice';
import { MessageBox } from './MessageBox';
import { MessageList } from './MessageList';
import { selectionFromAction } from './selection';
import { TracePanel } from './TracePanel';
import './chat.css';

const PREFILLS: Record<string, string> = { rewrite: 'Rewrite this passage', simplify: 'Simplify this passage' };

export function ChatPanel({ projectId, hidden }: { projectId: string; hidden: boolean }) {
  const open = useLayoutStore((s) => s.chatPanelOpen);
  const width = useLayoutStore((s) => s.chatPanelWidth);
  const toggle = useLayoutStore((s) => s.toggleChatPanel);
  const [listOpen, setListOpen] = useState(false);
  const report = useDebugReport(projectId);

  useEffect(() => {
    if (open) void useChatStore.getState().loadGroups(projectId);
  }, [open, projectId]);

  // The Editor's selection bubble: "Add to chat", "Rewrite" and "Simplify".
  useEffect(
    () =>
      registerCommand('chat.editorAction', (args?: { action?: string }) => {
        const action = args?.action ?? '';
        const store = useChatStore.getState();
        store.setSelection(selectionFromAction(args));
        if (PREFILLS[action]) store.setDraft(PREFILLS[action]);
        setChatPanelOpen(true);
      }),
    [],
  );

  return (
    <aside
      className={`chat-panel ${open ? 'chat-panel--open' : 'chat-panel--closed'}`}
      style={open ? { width } : undefined}
      hidden={hidden}
      aria-label="AI Assistant"
    >
      {open ? (
        <>
          <ResizeHandle />
          <Header
            projectId={projectId}
            listOpen={listOpen}
            toggleList={() => setListOpen((flag) => !flag)}
            closeList={() => setListOpen(false)}
            openReport={report.openConfirm}
            onClose={toggle}
          />
          <DebugReport report={report} />
          {listOpen && <ConversationList projectId={projectId} close={() => setListOpen(false)} />}
          <MemoryNotice />
          <MessageList projectId={projectId} />
          <TracePanel />
          <ErrorLine />
          <MessageBox projectId={projectId} />
        </>
      ) : (
        <button className="chat-panel__toggle" onClick={toggle} aria-label="Open AI Assistant" title="Open AI Assistant">
          <PanelRightOpen size={18} />
        </button>
      )}
    </aside>
  );
}

function Header(props: {
  projectId: string;
  listOpen: boolean;
  toggleList(): void;
  closeList(): void;
  openReport(): void;
  onClose(): void;
}) {
  const groups = useChatStore((s) => s.groups);
  const activeGroupId = useChatStore((s) => s.activeGroupId);
  const hasMessages = useChatStore((s) => s.messages.length > 0);
  const generating = useChatStore((s) => s.generating);
  const title = groups.find((g) => g.id === activeGroupId)?.name ?? 'AI Assistant';
  return (
    <header className="chat-panel__header">
      <button
        className={`chat-panel__icon-btn${props.listOpen ? ' chat-panel__icon-btn--active' : ''}`}
        title="Conversations"
        aria-label="Conversations"
        aria-expanded={props.listOpen}
        onClick={props.toggleList}
      >
        <Menu size={16} />
      </button>
      <button
        className="chat-panel__new"
        title="New conversation"
        onClick={() => {
          props.closeList();
          void useChatStore.getState().newGroup(props.projectId);
        }}
      >
        <Plus size={14} />
        New
      </button>
      <h2 className="chat-panel__title" title={title}>
        {title}
      </h2>
      <div className="chat-panel__actions">
        <ContextIndicator />
        {hasMessages && !generating && (
          <button className="chat-panel__icon-btn" title="Send debug report" aria-label="Send debug report" onClick={props.openReport}>
            <Bug size={15} />
          </button>
        )}
        <button className="chat-panel__icon-btn" title="Close AI Assistant" aria-label="Close AI Assistant" onClick={props.onClose}>
          <PanelRightClose size={16} />
        </button>
      </div>
    </header>
  );
}

function ErrorLine() {
  const error = useChatStore((s) => s.error);
  const canRetry = useChatStore((s) => s.failedSend !== null && !s.generating);
  if (!error) return null;
  return (
    <div className="chat-panel__error" role="alert">
      <span className="chat-panel__error-text">{error}</span>
      {canRetry && (
        <button className="btn btn--small" onClick={() => useChatStore.getState().retry()}>
          Retry
        </button>
      )}
      <button className="btn btn--small" onClick={() => useChatStore.getState().clearError()}>
        Dismiss
      </button>
    </div>
  );
}

/** The left edge: dragging it sets the panel's width. */
function ResizeHandle() {
  const start = useRef<{ x: number; width: number } | null>(null);
  const onPointerDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    start.current = { x: event.clientX, width: heldChatPanelWidth() };
    event.currentTarget.setPointerCapture(event.pointerId);
  };
  const onPointerMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (!start.current) return;
    setChatPanelWidth(start.current.width + start.current.x - event.clientX);
  };
  return (
    <div
      className="chat-panel__resize"
      role="separator"
      aria-orientation="vertical"
      aria-label="Resize AI Assistant"
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={() => (start.current = null)}
    />
  );
}
