// The chat panel's place on the right of the project pages.
import { Bot, PanelRightClose, PanelRightOpen } from 'lucide-react';
import { useLayoutStore } from './layoutStore';

export function ChatPanelSlot({ hidden }: { projectId: string; hidden: boolean }) {
  const open = useLayoutStore((s) => s.chatPanelOpen);
  const width = useLayoutStore((s) => s.chatPanelWidth);
  const toggle = useLayoutStore((s) => s.toggleChatPanel);
  return (
    <aside
      className={`chat-panel ${open ? 'chat-panel--open' : 'chat-panel--closed'}`}
      style={open ? { width } : undefined}
      hidden={hidden}
      aria-label="AI Assistant"
    >
      <button className="chat-panel__toggle" onClick={toggle} aria-label={open ? 'Close AI Assistant' : 'Open AI Assistant'}>
        {open ? <PanelRightClose size={18} /> : <PanelRightOpen size={18} />}
      </button>
      {open && (
        <div className="chat-panel__empty">
          <Bot size={28} />
          <h2 className="chat-panel__title">AI Assistant</h2>
          <p>The AI assistant is not available in this version of Pagora yet.</p>
        </div>
      )}
    </aside>
  );
}
